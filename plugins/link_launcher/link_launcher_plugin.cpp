// Phone, chat and web links opened by the desktop's default application.
#include <QDesktopServices>
#include <QSet>
#include <memory>

#include "platform/plugin_entry_points.h"

namespace kasro {
namespace {

class QtLinkLauncher final : public LinkLauncher {
public:
    bool open(const QUrl& url) override {
        // Only the kinds of link the application makes; never local files or programs.
        static const QSet<QString> allowed = {QStringLiteral("tel"),    QStringLiteral("sms"),
                                              QStringLiteral("mailto"), QStringLiteral("http"),
                                              QStringLiteral("https"),  QStringLiteral("whatsapp")};
        if (!url.isValid() || !allowed.contains(url.scheme().toLower())) return false;
        return QDesktopServices::openUrl(url);
    }
};

}  // namespace
}  // namespace kasro

void KasroLinkLauncherPluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar))
        r->addLinkLauncher(std::make_unique<kasro::QtLinkLauncher>());
}
