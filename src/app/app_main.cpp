// The application's default entry point. For now its view is an empty page in the panel colour.
#include <QPalette>
#include <QWidget>

#include "app/app_entry.h"
#include "data/settings_seams.h"

namespace kasro {

namespace {
// Neutral light panel colour until the colour themes arrive.
constexpr QRgb kPanelColour = 0xFFF5F6F8;
}  // namespace

QWidget* createAppView(const AppStart&) {
    installSettingsSeams();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("kasro_app_view"));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kPanelColour));
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    return view;
}

}  // namespace kasro
