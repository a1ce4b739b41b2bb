// Hands core's device preferences (language, theme) the store's settings table. Core sits below
// the store and cannot reach it itself; the application calls this once at start.
#pragma once

namespace kasro {

// Points Lang, ThemeChoice and Notify at Repo::getSettings and Repo::saveSettings.
void installSettingsSeams();

}  // namespace kasro
