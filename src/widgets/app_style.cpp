#include "widgets/app_style.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/printing.h"

namespace kasro {

namespace {

AppTheme g_current = AppTheme::of(QStringLiteral("emerald"));
QList<QPointer<QWidget>> g_desktopRoots;
QMetaObject::Connection g_connection;

void styleDesktopRoots() {
    g_desktopRoots.removeAll(QPointer<QWidget>());
    if (g_desktopRoots.isEmpty()) return;
    const QString sheet = AppTheme::desktop(g_current).styleSheet;
    for (const auto& root : g_desktopRoots) root->setStyleSheet(sheet);
}

// Widgets that paint with AppColors themselves need a repaint; style sheets alone don't cause one.
void repaintAll() {
    for (QWidget* w : QApplication::allWidgets()) w->update();
}

// The style sheet sits on each of the application's own windows rather than on the application:
// windows inside them (menus, sheets, our dialogs) inherit it, and a platform dialog opened without
// a parent and marked with kPlatformLookProperty keeps the platform's look.
bool ownWindow(const QWidget* w) {
    return w->isWindow() && !w->parentWidget() && !w->property(kPlatformLookProperty).toBool();
}

// The sheet last given to the windows: a window holding another sheet of its own keeps it.
QString g_windowSheet;

void styleWindow(QWidget* w) {
    const QString have = w->styleSheet();
    if (have != g_current.styleSheet && (have.isEmpty() || have == g_windowSheet))
        w->setStyleSheet(g_current.styleSheet);
}

// New windows take the sheet when first polished, before their first layout and paint.
class WindowStyler : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (ownWindow(w)) styleWindow(w);
        }
        return false;
    }
};
QPointer<WindowStyler> g_styler;

}  // namespace

void AppStyle::install() {
    if (!qApp) return;
    if (!g_connection) {
        g_connection = QObject::connect(&ThemeChoice::instance(), &ThemeChoice::changed, qApp, [] { apply(); });
        ThemeChoice::instance().rebuildHook = repaintAll;
    }
    apply();
}

void AppStyle::uninstall() {
    if (g_connection) QObject::disconnect(g_connection);
    g_connection = {};
    delete g_styler.data();
    ThemeChoice::instance().rebuildHook = nullptr;
    for (const auto& root : g_desktopRoots)
        if (root) root->setStyleSheet(QString());
    g_desktopRoots.clear();
    if (!qApp) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (ownWindow(w) && w->styleSheet() == g_windowSheet) w->setStyleSheet(QString());
    g_windowSheet.clear();
    QApplication::setPalette(QPalette());
}

bool AppStyle::installed() { return bool(g_connection); }

void AppStyle::apply() {
    if (!qApp) return;
    g_current = AppTheme::of(ThemeChoice::instance().value());
    QApplication::setPalette(g_current.qpalette);
    if (!g_styler) {
        g_styler = new WindowStyler(qApp);
        qApp->installEventFilter(g_styler);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (ownWindow(w)) styleWindow(w);
    g_windowSheet = g_current.styleSheet;
    styleDesktopRoots();
}

const AppTheme& AppStyle::current() { return g_current; }

void AppStyle::applyDesktop(QWidget* root, bool on) {
    if (!root) return;
    g_desktopRoots.removeAll(QPointer<QWidget>());
    const bool known = g_desktopRoots.contains(root);
    if (on) {
        if (!known) g_desktopRoots.append(root);
        root->setStyleSheet(AppTheme::desktop(g_current).styleSheet);
    } else if (known) {
        g_desktopRoots.removeAll(root);
        // A window of its own goes back to the sheet every window has.
        root->setStyleSheet(ownWindow(root) && installed() ? g_current.styleSheet : QString());
    }
}

}  // namespace kasro
