#include "widgets/look.h"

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
    onLangChanged(owner, fn);
    onThemeChanged(owner, std::move(fn));
}

}  // namespace kasro
