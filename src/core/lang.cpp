#include "core/lang.h"

#include "core/records.h"

namespace kasro {

namespace {
constexpr auto kLangKey = "app_lang";
}

Lang::Lang() = default;

Lang& Lang::instance() {
    static Lang* lang = new Lang();  // lives as long as the program; never destroyed under a screen
    return *lang;
}

void Lang::apply(bool urdu) {
    m_urdu.store(urdu);
    _rebuildAll();
}

void Lang::_rebuildAll() { Q_EMIT changed(); }

QCoro::Task<> Lang::load() {
    Json settings;
    try {
        if (!readSettings) co_return;
        settings = co_await readSettings();
    } catch (...) {
        co_return;  // the store is not readable: stay as we are
    }
    if (asStr(asMap(settings)[kLangKey]) == QLatin1String("ur") && !isUrdu()) apply(true);
}

QCoro::Task<> Lang::set(QString code) {
    const bool urdu = code == QLatin1String("ur");
    if (urdu == isUrdu()) co_return;
    apply(urdu);
    try {
        Json change = Json::object();
        change[kLangKey] = urdu ? "ur" : "en";
        if (saveSettings) co_await saveSettings(std::move(change));
    } catch (...) {
        // The switch holds for this run even when it could not be kept.
    }
}

}  // namespace kasro
