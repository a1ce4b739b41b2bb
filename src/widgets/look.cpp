/*
 * Hooks callbacks to language and theme changes, with the owner as the connection's context so
 * each link ends when the owner is destroyed. The one-pixel line widget keeps a colour function
 * rather than a colour and repaints on every theme change, so it takes the current theme's colour
 * on each paint.
 */
#include "widgets/look.h"

#include <QPainter>
#include <QWidget>

#include "core/lang.h"
#include "core/theme.h"

namespace kasro {

void onLangChanged(QObject* owner, std::function<void()> fn) {
    QObject::connect(&Lang::instance(), &Lang::changed, owner, [fn = std::move(fn)] { fn(); });
}

void onThemeChanged(QObject* owner, std::function<void()> fn) {
    QObject::connect(&ThemeChoice::instance(), &ThemeChoice::changed, owner, [fn = std::move(fn)] { fn(); });
}

void onLookChanged(QObject* owner, std::function<void()> fn) {
    // fn is copied here and moved only in the second call, so both connections get a callable.
    onLangChanged(owner, fn);
    onThemeChanged(owner, std::move(fn));
}

namespace {

class Hairline : public QWidget {
public:
    // The function pointer is called on every paint, so the line takes the colour of the current
    // theme.
    Hairline(QColor (*color)(), QWidget* parent) : QWidget(parent), m_color(color) {
        setFixedHeight(1);
        onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_color());
    }

private:
    QColor (*m_color)();
};

}  // namespace

QWidget* hairline(QColor (*color)(), QWidget* parent) { return new Hairline(color, parent); }

}  // namespace kasro
