// Printing, sharing and copying a receipt or an order slip, the row of receipt actions and the
// on-screen receipt.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/json.h"
#include "core/receipt/receipt.h"

class QMenu;

namespace kasro {

class KitButton;

// The actions on a document. Each reads the session's print settings at the moment of the call, and
// shows its error toast only while the calling widget is still on screen.
class ReceiptPrint {
public:
    ReceiptPrint() = delete;

    // The print dialog with the document, first on A4 when `a4`, else on the chosen paper; the
    // document lays out again for whatever paper the dialog picks.
    static QCoro::Task<> printIt(QWidget* context, Json doc, bool a4 = false);
    // The PDF to the share sheet as Receipt::fileName.
    static QCoro::Task<> share(QWidget* context, Json doc, bool a4 = false);
    // The plain text to the clipboard.
    static QCoro::Task<> copy(QWidget* context, Json doc);
    // A kitchen order slip to the print dialog, first on the receipt roll.
    static QCoro::Task<> printOrderSlip(QWidget* context, QString note, QList<SlipLine> lines, QString header,
                                        QString label);
};

// Print, Share and a More menu (Print on A4, Share A4 PDF, Copy as text) under a receipt.
class ReceiptActions : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptActions(Json doc, QWidget* parent = nullptr);
    void setDoc(Json doc) { m_doc = std::move(doc); }
    const Json& doc() const { return m_doc; }

    KitButton* printButton() const { return m_print; }
    KitButton* shareButton() const { return m_share; }
    QWidget* moreButton() const { return m_more; }
    // The More menu; its actions carry the entry values "a4", "a4share" and "copy" as data.
    QMenu* moreMenu() const { return m_menu; }

private:
    void retranslate();
    void run(const QString& entry);

    Json m_doc;
    KitButton* m_print;
    KitButton* m_share;
    QWidget* m_more;
    QMenu* m_menu;
};

// How the on-screen document is drawn. The receipt after a sale and the document card of the sale
// and quotation pages share this column and differ only in these.
struct DocBodyOptions {
    bool logo = true;             // the shop's logo above its name
    bool makerLine = true;        // the maker's credit under the closing line
    bool saleNote = true;         // the sale's note above the closing line
    bool keepDateBlanks = false;  // "Date" keeps the two blanks before an empty time
    // Draws every line row at once in place of a row of widgets per line; none: the receipt's rows.
    std::function<QWidget*(const QList<Json>& lines, bool quote, const QString& currency)> lines{};
};

// The document's column: shop, number and details, lines, totals, paid and owed, closing line.
QWidget* docBody(const Json& doc, const DocBodyOptions& options = {});

// The receipt as the shop sees it on screen after a sale.
class ReceiptCard : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptCard(Json doc, QWidget* parent = nullptr);
    void setDoc(Json doc);
    const Json& doc() const { return m_doc; }

private:
    void rebuild();

    Json m_doc;
    QWidget* m_body = nullptr;
};

}  // namespace kasro
