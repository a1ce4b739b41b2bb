#include "core/lang.h"

#include "data/records.h"
#include "data/repo.h"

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
        settings = co_await RepoFrame::job(&RepoFrame::getSettings);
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
        co_await RepoFrame::job(&RepoFrame::saveSettings, std::move(change));
    } catch (...) {
        // The switch holds for this run even when it could not be kept.
    }
}

}  // namespace kasro
