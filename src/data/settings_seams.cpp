/*
 * Makes one read function and one save function. Each runs the matching RepoFrame settings call as
 * a job. The same pair is installed on Lang, ThemeChoice and Notify, so all three read and write
 * one settings table.
 */
#include "data/settings_seams.h"

#include "core/lang.h"
#include "core/notify.h"
#include "core/theme.h"
#include "data/repo.h"

namespace kasro {

void installSettingsSeams() {
    auto read = [] { return RepoFrame::job(&RepoFrame::getSettings); };
    auto save = [](Json map) { return RepoFrame::job(&RepoFrame::saveSettings, std::move(map)); };
    Lang::instance().readSettings = read;
    Lang::instance().saveSettings = save;
    ThemeChoice::instance().readSettings = read;
    ThemeChoice::instance().saveSettings = save;
    Notify::readSettings = read;
    Notify::saveSettings = save;
}

}  // namespace kasro
