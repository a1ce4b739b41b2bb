// The printed ledger's Share PDF and Print actions: the platform's share sheet and print dialog, with
// an error toast for any failure while the calling screen is still shown.
#include <QPointer>
#include <QWidget>

#include "app_state/session.h"
#include "core/ledger_pdf.h"
#include "platform/platform_registry.h"
#include "widgets/feedback.h"

namespace kasro {

namespace {

// What the document prints about the shop, read once per document.
LedgerPdf::Shop signedInShop() {
    const Session& session = Session::instance();
    return {session.shopName(), session.currency()};
}

}  // namespace

QCoro::Task<> LedgerPdf::share(QWidget* context, Json ledger, QString period) {
    QPointer<QWidget> screen(context);
    bool ok = false;
    try {
        if (Sharing* sharing = PlatformRegistry::instance().sharing()) {
            const QString name = fileName(ledger);
            const QByteArray pdf = co_await build(std::move(ledger), std::move(period), signedInShop(), a4());
            if (!pdf.isEmpty()) {
                const ShareResult result = co_await sharing->sharePdf(screen, pdf, name);
                ok = result.status != ShareResult::Failed;
            }
        }
    } catch (...) {
        ok = false;
    }
    if (!ok && screen) showToast(screen, QStringLiteral("Could not share the ledger."), {.error = true});
}

QCoro::Task<> LedgerPdf::printIt(QWidget* context, Json ledger, QString period) {
    QPointer<QWidget> screen(context);
    bool ok = false;
    try {
        if (Printing* printing = PlatformRegistry::instance().printing()) {
            // The dialog draws the document on the paper the user picks; it lays itself out on each.
            const PrintOutcome outcome =
                co_await printing->print(screen, document(ledger, period, signedInShop(), a4()));
            ok = outcome != PrintOutcome::Failed;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok && screen) showToast(screen, QStringLiteral("Could not open printing on this device."), {.error = true});
}

}  // namespace kasro
