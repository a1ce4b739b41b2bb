// The printed ledger: one account's ledger answer as an A4 (or any paper's) PDF document.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPageLayout>
#include <QString>

#include "core/json.h"
#include "platform/printing.h"

class QWidget;

namespace kasro {

class LedgerPdf {
public:
    LedgerPdf() = delete;

    // What the document prints about the shop.
    struct Shop {
        QString name;
        QString currency = QStringLiteral("Rs");
    };

    // A4 portrait with the document's 28-point margins.
    static QPageLayout a4();

    // The document for the printer or the PDF writer. It lays itself out afresh on the paper of the
    // device it is drawn on, so a print dialog may hand it any paper. The texts are fixed English.
    // `ledger` is a ledger answer after Books::foldOwnOpening, read leniently; its lines come newest
    // first and print oldest first, under the opening row.
    static PrintDocument document(const Json& ledger, const QString& period, const Shop& shop,
                                  const QPageLayout& layout = a4());
    // The document's PDF bytes on the given paper; empty when it could not be drawn.
    static QCoro::Task<QByteArray> build(Json ledger, QString period, Shop shop, QPageLayout layout = a4());
    // "ledger-" + the account's code + ".pdf", with every character but A-Z, a-z, 0-9, "-" and "." removed.
    static QString fileName(const Json& ledger);

    // The screen's Share PDF and Print actions (kasro_ui), with the signed-in shop's name and
    // currency. A failure shows an error toast while `context` is still shown, and nothing else.
    static QCoro::Task<> share(QWidget* context, Json ledger, QString period);
    static QCoro::Task<> printIt(QWidget* context, Json ledger, QString period);
};

}  // namespace kasro
