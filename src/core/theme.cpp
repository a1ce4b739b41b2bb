/*
 * Holds the fixed list of shop themes and derives from each one a palette of role colours. It then
 * turns a palette into a Qt palette plus one application style sheet, whose @name tokens are
 * filled with those colours. ThemeChoice holds the chosen id. Its setValue replaces the AppColors
 * palette, emits changed and calls the rebuild hook, in that order, so repaints read the new
 * colours. load and set reach storage only through the readSettings and saveSettings functions
 * handed in. A counter of set calls lets a slow load give way to a choice made while it waited.
 */
#include "core/theme.h"

#include <QMap>
#include <algorithm>
#include <cmath>

#include "core/json.h"

// The themes live in a static library: its resources must be registered by hand.
static void initThemeResources() { Q_INIT_RESOURCE(theme); }

namespace kasro {

namespace {

// QColor::fromRgba reads the value as 0xAARRGGBB, so every theme constant below carries its alpha
// in the top byte.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

// Plain constants, not objects: a description built during another file's start-up (before this
// file's objects exist) must still see them.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// A light theme leaves panel empty, so from() takes white for it. The dark flag stays false.
ShopTheme light(const char* id, const char* name, const char* kind, quint32 primary, quint32 deep, quint32 background,
                quint32 accent) {
    return {QString::fromUtf8(id),
            QString::fromUtf8(name),
            QString::fromUtf8(kind),
            argb(primary),
            argb(deep),
            argb(background),
            std::nullopt,
            argb(accent),
            false};
}

// A dark theme carries its own panel colour and sets dark. That flag switches each derived tone in
// from() to its dark rule.
ShopTheme dark(const char* id, const char* name, const char* kind, quint32 primary, quint32 deep, quint32 background,
               quint32 panel, quint32 accent) {
    return {QString::fromUtf8(id),
            QString::fromUtf8(name),
            QString::fromUtf8(kind),
            argb(primary),
            argb(deep),
            argb(background),
            argb(panel),
            argb(accent),
            true};
}

// #AARRGGBB, as the style sheet reads colours.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

}  // namespace

// --- themes ---------------------------------------------------------------

QList<QColor> ShopTheme::swatch() const { return {primary, dark ? panel.value_or(deep) : deep, background}; }

// The list is built once, on first call. It holds 18 light themes followed by 6 dark ones, in
// picker order. The first entry, emerald, is the one shopThemeById falls back to.
const QList<ShopTheme>& shopThemes() {
    static const QList<ShopTheme> themes = {
        light("emerald", "Emerald Mart", "Grocery and marts", 0xFF059669, 0xFF111827, 0xFFF4F5F5, 0xFFF59E0B),
        light("bistro", "Warm Bistro", "Restaurants and cafes", 0xFFEA580C, 0xFF292524, 0xFFFAF8F5, 0xFFFBBF24),
        light("clinic", "Clinic Teal", "Pharmacy and clinics", 0xFF0B6E63, 0xFF05302B, 0xFFF3F6F5, 0xFFF5B83D),
        light("ocean", "Ocean Blue", "Electronics and mobiles", 0xFF2563EB, 0xFF0F172A, 0xFFF3F6FB, 0xFFF59E0B),
        light("ruby", "Ruby Retail", "Fashion and retail", 0xFFE11D48, 0xFF2A1218, 0xFFFBF5F6, 0xFFFBBF24),
        light("violet", "Royal Violet", "Salon and beauty", 0xFF7C3AED, 0xFF1E1B2E, 0xFFF7F5FB, 0xFFF59E0B),
        light("caramel", "Bakery Caramel", "Bakery and sweets", 0xFFB45309, 0xFF3B2416, 0xFFFBF6EE, 0xFFFCD34D),
        light("lime", "Fresh Lime", "Fruit and vegetables", 0xFF4D7C0F, 0xFF1A2E05, 0xFFF6F8EF, 0xFFF59E0B),
        light("butcher", "Butcher Red", "Meat and BBQ", 0xFFB91C1C, 0xFF2B1111, 0xFFFAF5F4, 0xFFFBBF24),
        light("denim", "Denim Blue", "Garments and cloth", 0xFF334E9C, 0xFF141C33, 0xFFF4F6FA, 0xFFF59E0B),
        light("rose", "Rose Boutique", "Cosmetics and gifts", 0xFFDB2777, 0xFF2D1220, 0xFFFDF5F9, 0xFFFCD34D),
        light("steel", "Hardware Steel", "Hardware and tools", 0xFF475569, 0xFF0F172A, 0xFFF4F5F7, 0xFFF59E0B),
        light("gold", "Jewel Gold", "Jewellery and watches", 0xFFA16207, 0xFF1C1917, 0xFFFAF8F2, 0xFFFDE047),
        light("sky", "Sky Stationery", "Books and stationery", 0xFF0284C7, 0xFF0C2A3D, 0xFFF2F8FB, 0xFFF59E0B),
        light("garage", "Garage Graphite", "Auto parts and garage", 0xFFDC2626, 0xFF18181B, 0xFFF5F5F5, 0xFFFACC15),
        light("aqua", "Aqua Toys", "Toys and kids", 0xFF0E7490, 0xFF083344, 0xFFF1FAFB, 0xFFFBBF24),
        light("espresso", "Espresso", "Coffee and tea shops", 0xFF6F4E37, 0xFF2B1D14, 0xFFF8F4EF, 0xFFFBBF24),
        light("navy", "Wholesale Navy", "Wholesale and distribution", 0xFF1E3A8A, 0xFF0B1220, 0xFFF3F5F9, 0xFFF59E0B),
        dark("obsidian", "Obsidian Night", "Dark, for any shop", 0xFF6366F1, 0xFF121A2B, 0xFF0B0F19, 0xFF1E293B,
             0xFFF5B83D),
        dark("forest", "Midnight Forest", "Dark, grocery and marts", 0xFF059669, 0xFF0F1C17, 0xFF0A1410, 0xFF17251F,
             0xFFF59E0B),
        dark("ember", "Carbon Ember", "Dark, restaurants and cafes", 0xFFEA580C, 0xFF1B1714, 0xFF12100E, 0xFF26211D,
             0xFFFBBF24),
        dark("sapphire", "Sapphire Night", "Dark, electronics", 0xFF2563EB, 0xFF101829, 0xFF0A0F1A, 0xFF172033,
             0xFFF59E0B),
        dark("crimson", "Crimson Night", "Dark, fashion and retail", 0xFFE11D48, 0xFF1E1216, 0xFF140C0F, 0xFF2A1A20,
             0xFFFBBF24),
        dark("plum", "Plum Night", "Dark, salon and beauty", 0xFF9333EA, 0xFF1A1326, 0xFF100C18, 0xFF241B33,
             0xFFF59E0B),
    };
    return themes;
}

// Does a linear scan over the static list. An empty or unknown id gives the first theme, so the
// returned reference always points into that list and stays valid for the whole run.
const ShopTheme& shopThemeById(const QString& id) {
    const auto& themes = shopThemes();
    for (const auto& t : themes)
        if (t.id == id) return t;
    return themes.first();
}

// --- palette --------------------------------------------------------------

QColor blend(const QColor& c, const QColor& base, double fraction) {
    // Each channel moves from base toward c by fraction, in 0..1 units: 0 gives base and 1 gives
    // c. For example, base 255, c 5 and fraction 0.1 give 1 + (0.0196 - 1) * 0.1 = 0.902, and
    // times 255 that is 230. The clamp keeps a fraction outside 0..1 from leaving 0..255.
    auto channel = [&](int from, int to) {
        const double b = from / 255.0;
        const double v = b + (to / 255.0 - b) * fraction;
        return std::clamp(int(std::lround(v * 255)), 0, 255);
    };
    // Alpha is blended the same way as the three colour channels.
    return QColor(channel(base.red(), c.red()), channel(base.green(), c.green()), channel(base.blue(), c.blue()),
                  channel(base.alpha(), c.alpha()));
}

// Built once by an immediately called lambda. These exact values stand for emerald in place of
// derived ones, and AppColors starts from them.
const KasroPalette& KasroPalette::defaults() {
    static const KasroPalette p = [] {
        KasroPalette d;
        d.id = QStringLiteral("emerald");
        d.dark = false;
        d.teal700 = argb(0xFF059669);
        d.teal800 = argb(0xFF065F46);
        d.teal300 = argb(0xFF6EE7B7);
        d.teal600 = argb(0xFF0EA371);
        d.teal500 = argb(0xFF10B981);
        d.teal900 = argb(0xFF064E3B);
        d.teal50 = argb(0xFFECFAF4);
        d.teal100 = argb(0xFFD8F3E7);
        d.teal950 = argb(0xFF111827);
        d.bg = argb(0xFFF4F5F5);
        d.panel = argb(0xFFFFFFFF);
        d.ink = argb(0xFF111827);
        d.inkSoft = argb(0xFF374151);
        d.muted = argb(0xFF5B6470);
        d.line = argb(0xFFE2E6E8);
        d.lineSoft = argb(0xFFEEF1F2);
        d.accent = argb(0xFFF59E0B);
        d.amberOn = argb(0xFF451A03);
        d.amber500 = argb(0xFFF59E0B);
        d.amber100 = argb(0xFFFEF3C7);
        d.amberInk = argb(0xFFB45309);
        d.red500 = argb(0xFFE0564B);
        d.red100 = argb(0xFFFDE6E3);
        d.redInk = argb(0xFFA1271D);
        d.blue100 = argb(0xFFE3EEFB);
        d.blueInk = argb(0xFF1F5FAE);
        return d;
    }();
    return p;
}

KasroPalette KasroPalette::from(const ShopTheme& theme) {
    if (theme.id == QLatin1String("emerald")) return defaults();
    const bool dk = theme.dark;
    const QColor& P = theme.primary;
    const QColor S = theme.panel.value_or(kWhite);
    const QColor I = dk ? argb(0xFFE8ECF4) : theme.deep;

    KasroPalette r;
    r.id = theme.id;
    r.dark = dk;
    r.teal700 = r.teal600 = r.accent = P;
    // Dark themes blend the strong tones toward white, and light themes blend them toward black.
    // For example, a light teal800 keeps 84% of the primary over black, so a channel of 234
    // becomes round(234 * 0.84) = 197.
    r.teal800 = dk ? blend(P, kWhite, 0.62) : blend(P, kBlack, 0.84);
    r.teal300 = blend(P, dk ? S : kWhite, 0.55);
    r.teal500 = dk ? blend(P, kWhite, 0.78) : P;
    r.teal900 = dk ? blend(P, kWhite, 0.45) : blend(P, kBlack, 0.62);
    // The soft tints mix the primary over the panel. Dark themes use more primary: 24% against 10%
    // here, and 36% against 19% for teal100.
    r.teal50 = blend(P, S, dk ? 0.24 : 0.10);
    r.teal100 = blend(P, S, dk ? 0.36 : 0.19);
    r.teal950 = theme.deep;
    r.bg = theme.background;
    r.panel = S;
    r.ink = I;
    // Each ink shade blends ink over the panel, so text tones and lines sit between ink and panel
    // on light and dark themes alike.
    r.inkSoft = blend(I, S, dk ? 0.86 : 0.85);
    r.muted = blend(I, S, dk ? 0.62 : 0.64);
    r.line = blend(I, S, dk ? 0.14 : 0.12);
    r.lineSoft = blend(I, S, dk ? 0.08 : 0.07);
    // The amber, red and blue families do not follow the primary. Each is one fixed colour for
    // light themes and another for dark. amberOn is white on every derived theme, unlike the fixed
    // emerald palette.
    r.amberOn = kWhite;
    r.amber500 = argb(dk ? 0xFFE0A020 : 0xFFF59E0B);
    r.amber100 = argb(dk ? 0xFF3A2D0C : 0xFFFEF3C7);
    r.amberInk = argb(dk ? 0xFFF5C452 : 0xFFB45309);
    r.red500 = argb(dk ? 0xFFEF5350 : 0xFFE0564B);
    r.red100 = argb(dk ? 0xFF3D1A1A : 0xFFFDE6E3);
    r.redInk = argb(dk ? 0xFFF48A85 : 0xFFA1271D);
    r.blue100 = argb(dk ? 0xFF15294A : 0xFFE3EEFB);
    r.blueInk = argb(dk ? 0xFF8AB8F5 : 0xFF1F5FAE);
    return r;
}

// A description without a palette reads as the emerald defaults. The reference points into the
// theme passed in or into the static defaults, so it must not outlive that theme.
const KasroPalette& KasroPalette::of(const AppTheme& theme) { return theme.palette ? *theme.palette : defaults(); }

// --- colour getters ---------------------------------------------------------

KasroPalette AppColors::_p = KasroPalette::defaults();

// These tones ignore the theme's colours and follow only its dark flag. They read that flag from
// the palette ThemeChoice last installed.
QColor AppColors::danger() { return argb(_p.dark ? 0xFFEF5350 : 0xFFC62828); }
QColor AppColors::dangerSoft() { return argb(_p.dark ? 0xFF3D1A1A : 0xFFFDECEA); }
QColor AppColors::dangerFaint() { return argb(_p.dark ? 0xFF2C1717 : 0xFFFFF6F5); }
QColor AppColors::dangerDeep() { return argb(_p.dark ? 0xFFF48A85 : 0xFF8A1C13); }
QColor AppColors::purple() { return argb(_p.dark ? 0xFFA78BFA : 0xFF6A3FB5); }
QColor AppColors::info() { return argb(_p.dark ? 0xFF5AA2F2 : 0xFF1565C0); }
QColor AppColors::good() { return argb(_p.dark ? 0xFF34A853 : 0xFF2E7D32); }
QColor AppColors::warnDeep() { return argb(_p.dark ? 0xFFF5C452 : 0xFF8A5D00); }

// --- theme description ------------------------------------------------------

namespace {

// Keeps the standard look for tabs, check boxes and radio buttons, and picks fixed colours for a
// few tokens.
constexpr QLatin1String kEmerald("emerald");

// Fills "@name" tokens of a style sheet template; longer names first so "@teal50" never eats "@teal500".
QString fill(QString sheet, const QList<std::pair<QString, QColor>>& colours) {
    // A copy is sorted by name length, longest first. Replacing @teal50 first would leave @teal500
    // as teal50's colour followed by "0". Two different names of equal length cannot contain one
    // another, so their order does not matter.
    QList<std::pair<QString, QColor>> sorted = colours;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // QString::replace swaps every occurrence. An @ token with no listed name stays in the sheet
    // as written.
    for (const auto& [name, colour] : sorted) sheet.replace(QLatin1Char('@') + name, css(colour));
    return sheet;
}

// Maps the names the sheets use to palette roles. On emerald, focus, progress, chipInk and
// outlinedDesk take fixed colours; on other themes they follow the primary or the ink. The text
// button uses teal800 on dark themes, where from() blends teal800 toward white.
QList<std::pair<QString, QColor>> tokens(const KasroPalette& p) {
    const bool emerald = p.id == kEmerald;
    return {
        {QStringLiteral("primary"), p.teal700},
        {QStringLiteral("white"), kWhite},
        {QStringLiteral("teal800"), p.teal800},
        {QStringLiteral("teal300"), p.teal300},
        {QStringLiteral("teal100"), p.teal100},
        {QStringLiteral("teal50"), p.teal50},
        {QStringLiteral("teal950"), p.teal950},
        {QStringLiteral("bg"), p.bg},
        {QStringLiteral("panel"), p.panel},
        {QStringLiteral("ink"), p.ink},
        {QStringLiteral("muted"), p.muted},
        {QStringLiteral("lineSoft"), p.lineSoft},
        {QStringLiteral("line"), p.line},
        {QStringLiteral("red500"), p.red500},
        {QStringLiteral("focus"), emerald ? argb(0xFF10B981) : p.teal700},
        {QStringLiteral("progress"), emerald ? argb(0xFF0EA371) : p.teal700},
        {QStringLiteral("chipInk"), emerald ? argb(0xFF374151) : p.ink},
        {QStringLiteral("textButton"), p.dark ? p.teal800 : p.teal700},
        {QStringLiteral("outlinedDesk"), emerald ? argb(0xFF374151) : p.ink},
    };
}

// Standard controls. Fractional border widths of the design are drawn at whole pixels; a focused
// field's wider border takes its pixel from the padding so the text does not move.
const char* const kBaseSheet = R"(
QWidget[kasroRole="page"] { background: @bg; }
QWidget[kasroRole="topBar"] { background: @panel; color: @ink; border: none; border-bottom: 1px solid @line; }
QLabel[kasroRole="topBarTitle"] { color: @ink; font-size: 18px; font-weight: 700; }
QWidget[kasroRole="card"] { background: @panel; border: 1px solid @line; border-radius: 12px; }
QFrame[kasroRole="divider"] { background: @lineSoft; border: none; min-height: 1px; max-height: 1px; }
QLabel[kasroText="titleLarge"], QLabel[kasroText="titleMedium"], QLabel[kasroText="titleSmall"] { font-weight: 700; }
QLabel[kasroText="bodySmall"], QLabel[kasroText="labelSmall"] { color: @muted; }

QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox {
    background: @panel; color: @ink; border: 1px solid @line; border-radius: 12px; padding: 13px 14px;
    selection-background-color: @primary; selection-color: @white;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border: 2px solid @focus; padding: 12px 13px;
}
QLineEdit[kasroError="true"], QTextEdit[kasroError="true"], QPlainTextEdit[kasroError="true"],
QAbstractSpinBox[kasroError="true"], QComboBox[kasroError="true"] { border-color: @red500; }
QLineEdit[kasroError="true"]:focus, QTextEdit[kasroError="true"]:focus, QPlainTextEdit[kasroError="true"]:focus,
QAbstractSpinBox[kasroError="true"]:focus, QComboBox[kasroError="true"]:focus { border: 2px solid @red500; }
QComboBox QAbstractItemView { background: @panel; color: @ink; border: 1px solid @line; }

QPushButton {
    background: @primary; color: @white; border: none; border-radius: 24px;
    min-width: 64px; min-height: 48px; padding: 0px 20px; font-size: 15px; font-weight: 700;
}
QPushButton:pressed { background: @teal800; }
QPushButton:disabled { background: @teal300; color: @white; }
QPushButton[kasroVariant="outlined"] {
    background: transparent; color: @teal800; border: 1px solid @line; border-radius: 22px;
    min-width: 64px; min-height: 42px; padding: 0px 16px; font-weight: 600;
}
QPushButton[kasroVariant="outlined"]:pressed { background: @teal50; }
QPushButton[kasroVariant="outlined"]:disabled { background: transparent; color: @muted; }
QPushButton[kasroVariant="text"] {
    background: transparent; color: @textButton; border: none; border-radius: 8px;
    min-width: 0px; min-height: 0px; padding: 6px 8px; font-weight: 600;
}
QPushButton[kasroVariant="text"]:pressed { background: @teal50; }
QPushButton[kasroVariant="text"]:disabled { background: transparent; color: @muted; }
QPushButton[kasroVariant="floating"] {
    background: @primary; color: @white; border: none; border-radius: 28px;
    min-width: 56px; min-height: 56px; padding: 0px 16px;
}
QPushButton[kasroVariant="icon"], QToolButton[kasroVariant="icon"] {
    background: transparent; color: @ink; border: none; border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0px;
}
QPushButton[kasroVariant="icon"]:pressed, QToolButton[kasroVariant="icon"]:pressed { background: @teal50; }

QAbstractButton[kasroRole="chip"] {
    background: @panel; color: @chipInk; border: 1px solid @line; border-radius: 16px;
    min-width: 0px; min-height: 30px; padding: 0px 12px; font-size: 13px; font-weight: 600;
}
QAbstractButton[kasroRole="chip"]:checked { background: @primary; color: @white; border-color: @primary; }

QWidget[kasroRole="bottomNav"] { background: @panel; border: none; min-height: 66px; max-height: 66px; }
QAbstractButton[kasroRole="navItem"] {
    background: transparent; color: @muted; border: none; border-radius: 16px;
    min-width: 0px; min-height: 0px; padding: 4px 12px; font-size: 12px; font-weight: 500;
}
QAbstractButton[kasroRole="navItem"]:checked { background: @teal100; color: @teal800; font-weight: 700; }

QWidget[kasroRole="sheet"] { background: @panel; border: none; border-top-left-radius: 22px; border-top-right-radius: 22px; }
QDialog { background: @panel; }
QWidget[kasroRole="dialog"] { background: @panel; border: none; border-radius: 18px; }
QWidget[kasroRole="toast"] { background: @teal950; color: @white; border: none; border-radius: 12px; font-weight: 500; }
QWidget[kasroRole="toast"] QLabel { background: transparent; color: @white; font-weight: 500; }
QToolTip { background: @teal950; color: @white; border: none; padding: 6px 8px; }

QProgressBar { background: @lineSoft; color: @ink; border: none; border-radius: 2px; text-align: center; }
QProgressBar::chunk { background: @progress; border-radius: 2px; }
QListView::item { padding: 10px 14px; }
QMenu { background: @panel; color: @ink; border: 1px solid @line; border-radius: 12px; padding: 6px; }
QMenu::item { background: transparent; padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background: @teal50; color: @ink; }
QMenu::separator { height: 1px; background: @lineSoft; margin: 4px 8px; }
)";

// Tabs follow the theme except on the default theme, which keeps the standard look.
const char* const kTabSheet = R"(
QTabWidget::pane { border: none; border-top: 1px solid @line; }
QTabBar::tab { background: transparent; color: @muted; border: none; border-bottom: 2px solid transparent; padding: 10px 16px; }
QTabBar::tab:selected { color: @teal800; border-bottom: 2px solid @primary; }
)";

// Selected check boxes and radio buttons take the theme's colour, except on the default theme.
// Every state has the same outer size so a label does not move when its box is ticked.
const char* const kSelectionSheet = R"(
QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; }
QCheckBox::indicator:checked {
    width: 14px; height: 14px; background: @primary; border: 1px solid @primary; border-radius: 3px;
    image: url(:/theme/check.svg);
}
QRadioButton::indicator:checked {
    width: 14px; height: 14px; border: 1px solid @primary; border-radius: 8px;
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 @primary, stop: 0.45 @primary, stop: 0.55 @panel, stop: 1 @panel);
}
QCheckBox::indicator:checked:disabled { background: @teal300; border-color: @teal300; }
QRadioButton::indicator:checked:disabled {
    border-color: @teal300;
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 @teal300, stop: 0.45 @teal300, stop: 0.55 @panel, stop: 1 @panel);
}
)";

// Flat scroll bars in the theme's colours: a thin rounded handle, no arrow buttons, no bevel.
const char* const kScrollSheet = R"(
QScrollBar:vertical { background: transparent; border: none; width: 10px; margin: 0px; }
QScrollBar:horizontal { background: transparent; border: none; height: 10px; margin: 0px; }
QScrollBar::handle:vertical { background: @line; border-radius: 3px; min-height: 32px; margin: 2px; }
QScrollBar::handle:horizontal { background: @line; border-radius: 3px; min-width: 32px; margin: 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @muted; }
QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

// The denser wide-layout variant: later rules of equal weight win.
const char* const kDesktopSheet = R"(
QWidget[kasroRole="topBar"] { background: @bg; }
QLabel[kasroRole="topBarTitle"] { color: @ink; font-size: 20px; font-weight: 700; }
QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox { border: 1px solid @line; border-radius: 10px; padding: 11px 12px; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border: 1px solid @focus; padding: 11px 12px;
}
QLineEdit[kasroError="true"]:focus, QTextEdit[kasroError="true"]:focus, QPlainTextEdit[kasroError="true"]:focus,
QAbstractSpinBox[kasroError="true"]:focus, QComboBox[kasroError="true"]:focus { border: 1px solid @red500; }
QPushButton { border-radius: 8px; min-width: 64px; min-height: 40px; padding: 0px 16px; font-size: 13.5px; font-weight: 600; }
QPushButton[kasroVariant="outlined"] {
    background: @panel; color: @outlinedDesk; border: 1px solid @line; border-radius: 8px;
    min-width: 64px; min-height: 38px; padding: 0px 14px; font-size: 13.5px; font-weight: 600;
}
QPushButton[kasroVariant="text"] {
    border-radius: 8px; min-width: 48px; min-height: 40px; padding: 0px 12px; font-size: 13.5px; font-weight: 600;
}
QPushButton[kasroVariant="icon"], QToolButton[kasroVariant="icon"] { border-radius: 8px; min-width: 40px; min-height: 40px; }
QPushButton[kasroVariant="floating"] { border-radius: 8px; }
)";

}  // namespace

// Fills the Qt roles that standard controls draw with, so controls the sheet does not style still
// follow the theme. The placeholder hint is a fixed grey on light themes. On dark themes it is ink
// blended 45% over the panel.
QPalette AppTheme::qtPalette(const KasroPalette& p) {
    const QColor hint = p.dark ? blend(p.ink, p.panel, 0.45) : argb(0xFF8A9A97);
    QPalette pal;
    pal.setColor(QPalette::Window, p.bg);
    pal.setColor(QPalette::WindowText, p.ink);
    pal.setColor(QPalette::Base, p.panel);
    pal.setColor(QPalette::AlternateBase, p.lineSoft);
    pal.setColor(QPalette::Text, p.ink);
    pal.setColor(QPalette::Button, p.panel);
    pal.setColor(QPalette::ButtonText, p.ink);
    pal.setColor(QPalette::BrightText, kWhite);
    pal.setColor(QPalette::Highlight, p.teal700);
    pal.setColor(QPalette::HighlightedText, kWhite);
    pal.setColor(QPalette::ToolTipBase, p.teal950);
    pal.setColor(QPalette::ToolTipText, kWhite);
    pal.setColor(QPalette::PlaceholderText, hint);
    pal.setColor(QPalette::Link, p.teal700);
    pal.setColor(QPalette::LinkVisited, p.teal800);
    pal.setColor(QPalette::Light, p.panel);
    pal.setColor(QPalette::Midlight, p.lineSoft);
    pal.setColor(QPalette::Mid, p.line);
    pal.setColor(QPalette::Dark, p.muted);
    pal.setColor(QPalette::Shadow, p.dark ? kBlack : p.inkSoft);
    // Disabled text in all three text roles reads in the muted tone. A disabled selection uses
    // teal300.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, p.muted);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, p.teal300);
    return pal;
}

// Appends the sheets in a fixed order: the base sheet, then the tab and selection sheets except on
// emerald, then the scroll bars. The desktop overrides come last so their rules win. One fill pass
// then runs over the whole text.
QString AppTheme::styleSheetOf(const KasroPalette& p, bool desktop) {
    QString sheet = QString::fromUtf8(kBaseSheet);
    if (p.id != kEmerald) {
        // Registers the resource holding check.svg, which the selection sheet uses. The
        // function-local static runs this once, on the first sheet built for a theme other than
        // emerald.
        static const bool registered = (initThemeResources(), true);
        Q_UNUSED(registered);
        sheet += QString::fromUtf8(kTabSheet);
        sheet += QString::fromUtf8(kSelectionSheet);
    }
    sheet += QString::fromUtf8(kScrollSheet);
    if (desktop) sheet += QString::fromUtf8(kDesktopSheet);
    return fill(sheet, tokens(p));
}

// Builds the palette first, then derives from it the Qt palette and the narrow style sheet.
// isDesktop starts false.
AppTheme AppTheme::of(const QString& themeId) {
    const KasroPalette p = KasroPalette::from(shopThemeById(themeId));
    return {p, qtPalette(p), styleSheetOf(p, false), false};
}

// Copies the description and swaps only the style sheet for one with the desktop overrides. The
// palette and the Qt palette stay as they are.
AppTheme AppTheme::desktop(const AppTheme& theme) {
    AppTheme out = theme;
    out.styleSheet = styleSheetOf(KasroPalette::of(theme), true);
    out.isDesktop = true;
    return out;
}

// The status bar is always transparent. Emerald gets a white navigation bar with dark icons. Other
// themes use their panel colour, with dark icons only on light themes.
SystemBarsStyle AppTheme::overlayOf(const KasroPalette& p) {
    if (p.id == kEmerald) return {kWhite, true, Qt::transparent, true};
    return {p.panel, !p.dark, Qt::transparent, !p.dark};
}

// --- the device's choice ------------------------------------------------------

ThemeChoice& ThemeChoice::instance() {
    // A function-local static, built on first use and shared by every caller.
    static ThemeChoice choice;
    return choice;
}

ThemeChoice::ThemeChoice() = default;

QCoro::Task<> ThemeChoice::load() {
    // Taken before the await. A set() made while the read is pending bumps _sets, and the check
    // below then drops the stored value.
    const quint64 setsBefore = _sets;
    try {
        // Without a readSettings function nothing is read, and the current value stays.
        if (!readSettings) co_return;
        const Json settings = co_await readSettings();
        // A choice made while the settings were being read is newer than the stored one.
        if (_sets != setsBefore || !settings.is_object()) co_return;
        // A missing or non-string app_theme leaves the value. An unknown stored id goes through
        // shopThemeById and becomes the first theme's id.
        const auto it = settings.find("app_theme");
        if (it == settings.end() || !it->is_string()) co_return;
        const QString stored = it->get<QString>();
        if (!stored.isEmpty()) setValue(shopThemeById(stored).id);
    } catch (...) {
        // The default theme stays; the shop can still choose one.
    }
}

// id is taken by value, so it lives in the coroutine frame across the await. The id is mapped to a
// known one first, and choosing the current theme returns before anything is counted or saved.
QCoro::Task<> ThemeChoice::set(QString id) {
    const QString chosen = shopThemeById(id).id;
    if (chosen == _value) co_return;
    // Counted before setValue and before the save, so a load still waiting on its read sees the
    // newer choice and keeps it.
    ++_sets;
    setValue(chosen);
    try {
        Json map = Json::object();
        // Only the app_theme key is handed to saveSettings. The screen has already switched before
        // the save starts.
        map["app_theme"] = chosen;
        if (saveSettings) co_await saveSettings(std::move(map));
    } catch (...) {
        // The theme stays changed for this run.
    }
}

// The order matters. AppColors is replaced before changed is emitted and the rebuild runs, so
// every handler and repaint reads the new palette. Setting the current id does nothing.
void ThemeChoice::setValue(const QString& id) {
    if (id == _value) return;
    AppColors::_p = KasroPalette::from(shopThemeById(id));
    _value = id;
    Q_EMIT changed();
    _rebuildAll();
}

// With no hook installed, a change still updates the colours and emits changed, but asks for no
// repaint.
void ThemeChoice::_rebuildAll() {
    if (rebuildHook) rebuildHook();
}

}  // namespace kasro
