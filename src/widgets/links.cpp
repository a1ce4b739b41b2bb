/*
 * Builds chat and support links from build values and opens links through the platform's
 * registered link launcher. supportChatLink and chatLinkTo both keep only the digits of a number
 * and append them to the chat base before adding a "text" query. openLink parses the link
 * strictly, hands it to the launcher and shows an error toast when nothing opened and the asking
 * screen is still visible. openWhatsApp only opens supportChatLink through openLink.
 */
#include "widgets/links.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include "platform/platform_registry.h"
#include "widgets/feedback.h"

// KASRO_SUPPORT_PHONE, KASRO_CHAT_BASE and KASRO_WEB_APP are build values (top CMakeLists.txt).

namespace kasro {

QString supportChatLink() {
    QString digits;
    for (const QChar c : QStringLiteral(KASRO_SUPPORT_PHONE))
        if (c.isDigit()) digits += c;
    // The greeting is percent-encoded, so its bytes are plain ASCII and fromLatin1 keeps them as
    // they are.
    const QByteArray greeting = QUrl::toPercentEncoding(QStringLiteral("Assalam o Alaikum, I need help with Kasro."));
    return QStringLiteral(KASRO_CHAT_BASE) + digits + QStringLiteral("?text=") + QString::fromLatin1(greeting);
}

QString supportPhone() { return QStringLiteral(KASRO_SUPPORT_PHONE); }

QString chatLinkTo(const QString& number, const QString& text) {
    QString digits;
    for (const QChar c : number)
        if (c.isDigit()) digits += c;
    QUrl url(QStringLiteral(KASRO_CHAT_BASE) + digits);
    QUrlQuery query;
    // The text is percent-encoded before it goes into the query, so the item holds only ASCII.
    query.setQueryItems({{QStringLiteral("text"), QString::fromLatin1(QUrl::toPercentEncoding(text))}});
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return QString::fromUtf8(url.toEncoded());
}

QString webAppAddress() { return QStringLiteral(KASRO_WEB_APP); }

QCoro::Task<> openLink(QWidget* context, QString url) {
    // The QPointer turns null if the screen is destroyed, so the check before the toast never
    // touches a deleted widget.
    QPointer<QWidget> screen(context);
    const QUrl link = QUrl::fromEncoded(url.trimmed().toUtf8(), QUrl::StrictMode);
    bool opened = false;
    // A link without a scheme, or one that fails strict parsing, never reaches the launcher and
    // counts as not opened.
    if (link.isValid() && !link.scheme().isEmpty()) {
        if (LinkLauncher* launcher = PlatformRegistry::instance().linkLauncher()) {
            try {
                opened = launcher->open(link);
            } catch (...) {
                opened = false;
            }
        }
    }
    // A missing launcher also ends here with the toast.
    if (!opened && screen && screen->isVisible())
        showToast(screen, QStringLiteral("Could not open the link."), {.error = true});
    co_return;
}

QCoro::Task<> openWhatsApp(QWidget* context) { co_await openLink(context, supportChatLink()); }

}  // namespace kasro
