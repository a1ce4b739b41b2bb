#include "widgets/app_style.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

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
    ThemeChoice::instance().rebuildHook = nullptr;
    for (const auto& root : g_desktopRoots)
        if (root) root->setStyleSheet(QString());
    g_desktopRoots.clear();
    if (!qApp) return;
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
}

bool AppStyle::installed() { return bool(g_connection); }

void AppStyle::apply() {
    if (!qApp) return;
    g_current = AppTheme::of(ThemeChoice::instance().value());
    QApplication::setPalette(g_current.qpalette);
    qApp->setStyleSheet(g_current.styleSheet);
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
        root->setStyleSheet(QString());
    }
}

}  // namespace kasro
