// Receipts of saved sales and quotations (PDF and plain text), the readers every view of a document
// shares, the print preferences and the kitchen order slip.
//
// Core code cannot reach the session (it lives in src/sync): what a receipt reads of it, the signed-in
// shop, the currency and the settings, comes in as a `ReceiptEnv`. `sessionReceiptEnv()` in
// sync/receipt_session.h makes one from the session; the actions that print, share and copy are in
// widgets/receipt_actions.h.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "core/receipt/doc_layout.h"
#include "platform/printing.h"

namespace kasro {

struct ReceiptEnv {
    Json shop = Json::object();               // the signed-in shop's map (name, address, phone, receipt_note, ...)
    QString currency = QStringLiteral("Rs");  // the shop currency setting
    QMap<QString, QString> settings;          // phone2, logo, print_paper, print_logo, print_qr
    QString setting(const QString& key) const { return settings.value(key); }
};

// One line of a kitchen order slip, every text already made by the caller.
struct SlipLine {
    QString name;
    QString note;
    QString qty;   // counted in the line's level: "2", "1.5"
    QString unit;  // the level: "Plate", "Box of 12"; may be empty
};

class Receipt {
public:
    Receipt() = delete;

    // The maker's credit line that ends every receipt.
    static QString makerLine();

    // ---- readers
    static Json shop(const Json& doc, const ReceiptEnv& env);
    static QString currency(const Json& doc, const ReceiptEnv& env);
    static QString ref(const Json& doc);
    static QString shownRef(const QString& number);
    static bool waitsForNumber(const QString& number);
    static bool isQuote(const Json& doc);
    static QString label(const Json& doc);
    static QString footer(const Json& doc, const ReceiptEnv& env);
    static QString methodLabel(const QString& code);
    static std::optional<QString> customer(const Json& doc);
    static QString time(const Json& doc);
    static QString table(const Json& doc);
    static QString orderType(const Json& doc);
    static QString phones(const Json& shop);
    static QString batchText(const Json& line);
    static QStringList serials(const Json& line);
    static QString warranty(const Json& line);
    static QStringList itemExtras(const Json& line);
    static QString qtyRate(const Json& line, const std::function<QString(double)>& rateText = {});
    static std::optional<QByteArray> logoBytes(const Json& shop);
    static QString fileName(const Json& doc);
    // The line maps of the document; entries that are not maps are skipped.
    static QList<Json> lines(const Json& doc);
    // The line's amount: `amount`, else qty times price.
    static double lineAmount(const Json& line);

    // ---- documents
    static QString text(const Json& doc, const ReceiptEnv& env);
    // The PDF bytes laid out for the format; empty when the PDF could not be made.
    static QByteArray pdf(const Json& doc, const PageFormat& format, const ReceiptEnv& env);
    // The laid-out column, for a format (what pdf paints).
    static DocColumn layout(const Json& doc, const PageFormat& format, const ReceiptEnv& env);
    // The document for the print dialog: it lays out for whatever paper the dialog reports.
    static PrintDocument printDocument(const Json& doc, const PageFormat& first, const ReceiptEnv& env);

    // ---- kitchen order slip
    static QByteArray orderSlipPdf(const PageFormat& format, const QString& note, const QList<SlipLine>& lines,
                                   const QString& header, const QString& label, const ReceiptEnv& env);
    static DocColumn orderSlipLayout(const PageFormat& format, const QString& note, const QList<SlipLine>& lines,
                                     const QString& header, const QString& label, const ReceiptEnv& env);
    static PrintDocument orderSlipDocument(const PageFormat& first, const QString& note, const QList<SlipLine>& lines,
                                           const QString& header, const QString& label, const ReceiptEnv& env);
    // The slip's total quantity: every qty read as a number after removing ","; others count 0.
    static double slipTotalQty(const QList<SlipLine>& lines);
};

class PrintPrefs {
public:
    PrintPrefs() = delete;

    struct Paper {
        QString value;
        QString label;
    };
    static QList<Paper> papers();
    static QString paper(const ReceiptEnv& env);
    static bool logo(const ReceiptEnv& env);
    static bool qr(const ReceiptEnv& env);
    static PageFormat format(const ReceiptEnv& env);
    static PageFormat slipFormat(const ReceiptEnv& env);
    static Json testReceipt();
    static QString qrText(const Json& doc, const Json& shop);
};

}  // namespace kasro
