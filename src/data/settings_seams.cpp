#include "data/settings_seams.h"

#include "core/lang.h"
#include "core/theme.h"
#include "data/repo.h"

namespace kasro {

void installSettingsSeams() {
    auto read = [] { return Repo::instance().getSettings(); };
    auto save = [](Json map) { return Repo::instance().saveSettings(std::move(map)); };
    Lang::instance().readSettings = read;
    Lang::instance().saveSettings = save;
    ThemeChoice::instance().readSettings = read;
    ThemeChoice::instance().saveSettings = save;
}

}  // namespace kasro
