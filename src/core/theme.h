// Colour themes: the shop themes, the palette derived from one, the colour getters every screen
// reads, the application-wide theme description, and the device's chosen theme.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

#include "core/json_fwd.h"

namespace kasro {

struct AppTheme;

// One of the 24 themes a shop can choose.
struct ShopTheme {
    QString id;    // stored in the setting "app_theme"
    QString name;  // shown in the picker
    QString kind;  // the kind of business it suits (English; the picker translates it)
    QColor primary;
    QColor deep;
    QColor background;
    std::optional<QColor> panel;  // dark themes only; light themes use white
    QColor accent;
    bool dark = false;

    // Three preview colours: primary, the panel (dark) or deep (light) colour, the background.
    QList<QColor> swatch() const;
};

// All themes in picker order; the first is the default and the fallback for an unknown id.
const QList<ShopTheme>& shopThemes();
// The theme with that id, else the first. Never fails.
const ShopTheme& shopThemeById(const QString& id);

// The 26 role colours of one theme. The teal* names are roles: the primary family of any theme.
struct KasroPalette {
    QString id;
    bool dark = false;
    QColor teal700, teal800, teal300, teal600, teal500, teal900, teal50, teal100, teal950;
    QColor bg, panel, ink, inkSoft, muted, line, lineSoft, accent;
    QColor amberOn, amber500, amber100, amberInk, red500, red100, redInk, blue100, blueInk;

    // The fixed palette of "emerald": shown before any theme is installed.
    static const KasroPalette& defaults();
    // The palette of a theme; "emerald" gives the fixed palette, every other theme a derived one.
    static KasroPalette from(const ShopTheme& theme);
    // The palette carried by a theme description, else the default palette.
    static const KasroPalette& of(const AppTheme& theme);

    bool operator==(const KasroPalette&) const = default;
};

// 'fraction of c over base': a linear blend on each channel, as 8-bit channels rounded to nearest.
QColor blend(const QColor& c, const QColor& base, double fraction);

// Static colour getters over the current palette; they never fail and need no context.
class AppColors {
public:
    AppColors() = delete;

    static const KasroPalette& palette() { return _p; }

    static QColor teal700() { return _p.teal700; }
    static QColor teal800() { return _p.teal800; }
    static QColor teal300() { return _p.teal300; }
    static QColor teal600() { return _p.teal600; }
    static QColor teal500() { return _p.teal500; }
    static QColor teal900() { return _p.teal900; }
    static QColor teal50() { return _p.teal50; }
    static QColor teal100() { return _p.teal100; }
    static QColor teal950() { return _p.teal950; }
    static QColor bg() { return _p.bg; }
    static QColor panel() { return _p.panel; }
    static QColor ink() { return _p.ink; }
    static QColor inkSoft() { return _p.inkSoft; }
    static QColor muted() { return _p.muted; }
    static QColor line() { return _p.line; }
    static QColor lineSoft() { return _p.lineSoft; }
    static QColor accent() { return _p.accent; }
    static QColor amberOn() { return _p.amberOn; }
    static QColor amber500() { return _p.amber500; }
    static QColor amber100() { return _p.amber100; }
    static QColor amberInk() { return _p.amberInk; }
    static QColor red500() { return _p.red500; }
    static QColor red100() { return _p.red100; }
    static QColor redInk() { return _p.redInk; }
    static QColor blue100() { return _p.blue100; }
    static QColor blueInk() { return _p.blueInk; }

    // Fixed tones, light or dark by the current palette.
    static QColor danger();
    static QColor dangerSoft();
    static QColor dangerFaint();
    static QColor dangerDeep();
    static QColor purple();
    static QColor info();
    static QColor good();
    static QColor warnDeep();

private:
    friend class ThemeChoice;
    static KasroPalette _p;  // changed only by ThemeChoice, so it always matches the chosen id
};

// Colours of the system's status and navigation bars for a palette.
struct SystemBarsStyle {
    QColor navigationBar;
    bool navigationIconsDark = true;
    QColor statusBar;
    bool statusIconsDark = true;
};

// The application-wide look of one theme: a Qt palette for the standard controls plus one
// application style sheet. The widget kit marks its elements with dynamic properties that the
// sheet styles:
// (backgrounds of roles apply to QFrame or to widgets with Qt::WA_StyledBackground)
//   kasroRole    = "topBar" | "topBarTitle" | "dialog" | "card" | "divider" | "chip" | "bottomNav" | "navItem" |
//   "sheet" | "toast" | "page" kasroVariant = "outlined" | "text" | "floating" | "icon"   (on buttons; none is the
//   filled button) kasroText    = "titleLarge" | "titleMedium" | "titleSmall" | "bodySmall" | "labelSmall" kasroError
//   = true on a field that shows an error
struct AppTheme {
    std::optional<KasroPalette> palette;  // the palette travels with the description
    QPalette qpalette;
    QString styleSheet;
    bool isDesktop = false;

    // The description of a theme id (an unknown id gives the first theme).
    static AppTheme of(const QString& themeId);
    // The denser variant that wide layouts apply.
    static AppTheme desktop(const AppTheme& theme);
    static SystemBarsStyle overlayOf(const KasroPalette& palette);

    // The parts, for callers that build their own description.
    static QPalette qtPalette(const KasroPalette& p);
    static QString styleSheetOf(const KasroPalette& p, bool desktop);
};

// This device's chosen theme (setting "app_theme"); "emerald" until loaded.
class ThemeChoice : public QObject {
    Q_OBJECT
public:
    static ThemeChoice& instance();

    const QString& value() const { return _value; }

    // Reads the stored choice; an unknown id gives the first theme, an empty one leaves the value.
    // A failure is ignored and the value stays.
    QCoro::Task<> load();
    // Switches to the theme (an unknown id gives the first) and stores it; a failed save is ignored.
    QCoro::Task<> set(QString id);

    // Where the settings are read and written: the store's settings table, handed in by the application
    // at start (installSettingsSeams, data/settings_seams.h); tests put their own. Until then loads and
    // saves do nothing and the choice holds for this run.
    std::function<QCoro::Task<Json>()> readSettings;
    std::function<QCoro::Task<>(Json)> saveSettings;
    // Marks the whole interface for a repaint after a change; the UI layer installs it.
    std::function<void()> rebuildHook;

Q_SIGNALS:
    void changed();

private:
    ThemeChoice();
    void setValue(const QString& id);
    void _rebuildAll();

    QString _value = QStringLiteral("emerald");
    quint64 _sets = 0;
};

}  // namespace kasro
