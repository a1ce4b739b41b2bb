// The C entry interface of the application library, called by the host program.
#include <QWidget>

extern "C" __attribute__((visibility("default"))) QWidget* kasro_app_create_view() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    return view;
}
