// Opening outside links (web, phone, chat) from a screen, and the support chat.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace kasro {

// Opens the link with the desktop's default application. When it cannot be opened and the asking
// screen is still shown, an error toast says so.
QCoro::Task<> openLink(QWidget* context, QString url);
// Opens the support chat with a greeting.
QCoro::Task<> openWhatsApp(QWidget* context);

// The click-to-chat link of the support number with the greeting.
QString supportChatLink();
// The maker's support number as the build gives it.
QString supportPhone();
// The click-to-chat link to a number (its digits only) carrying the text under the key "text".
QString chatLinkTo(const QString& number, const QString& text);
// The address of the web app (a build value).
QString webAppAddress();

}  // namespace kasro
