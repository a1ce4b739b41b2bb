/*
 * Builds three settings cards (receipt printing, kind of business, colour theme) and the sheets
 * that the last two open. Each card lays its rows out inside an AppCard through cardColumn and
 * redraws from stored state in sync(), which runs once at construction and again on
 * Session::changed or ThemeChoice::changed. A tap never trusts the widget's own toggled state: it
 * resyncs, starts a detached coroutine that stores the value, and the stored value then drives
 * what shows. The sheets place their tiles in grids whose column count comes from tilesPerLine,
 * and they redo the grid on resize only when that count changes.
 */
#include "screens/settings/settings_pickers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include "app_state/receipt_session.h"
#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/biz_kinds.h"
#include "core/detached_task.h"
#include "core/receipt/receipt.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/receipt_actions.h"

namespace kasro {

namespace pickers_ui {

// Secondary text: the given size (13 by default), normal weight, line height 1.35, in the muted
// colour.
TextStyle muted(double px = 13) { return TextStyle{px, 400, 0, 1.35, &AppColors::muted}; }

// Gives the owner a margin-free outer layout holding one AppCard. Callers add their rows to the
// returned inner column, because the owner's own layout is already set here.
QVBoxLayout* cardColumn(QWidget* owner) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner));
    return col;
}

// A title with its line under it and a switch at the right.
QWidget* switchRow(const QString& title, const QString& line, KitSwitch** out) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitText(title, TextStyle{14.5, 600}));
    texts->addWidget(new KitText(line, pickers_ui::muted(12.5)));
    h->addLayout(texts, 1);
    *out = new KitSwitch;
    h->addWidget(*out, 0, Qt::AlignVCenter);
    return row;
}

KitButton* changeButton() {
    return new KitButton(QStringLiteral("Change"), QString(), [](const QWidget* w) { return outlinedButtonStyle(w); });
}

// The second icon name that both the business-kind card and its tiles pass to ItemIcon.
constexpr const char* kShopFront = "storefront";

// The sheets scroll when longer than the room they get.
QScrollArea* scrollable(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // After setWidget, which turns the fill on: the sheet's own colour shows through.
    content->setAutoFillBackground(false);
    return area;
}

}  // namespace pickers_ui

// Whole tiles that fit, clamped to [least, most]; max(tileWidth, 1) avoids a division by zero.
// Example: width 700 with tile 160 gives 4; width 300 gives 1, which the clamp raises to least; a
// negative width also ends at least.
int tilesPerLine(int width, int tileWidth, int least, int most) {
    return std::clamp(width / std::max(tileWidth, 1), least, most);
}

// ---------------------------------------------------------------- printer

_PrinterCard::_PrinterCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = pickers_ui::cardColumn(this);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(12);
    badgeRow->addWidget(new IconBadge(QStringLiteral("print"), Tone::ok, 40));
    badgeRow->addWidget(
        new KitText(QStringLiteral("Receipts print on this paper. Each device keeps its own printer settings."),
                    pickers_ui::muted()),
        1);
    col->addLayout(badgeRow);
    col->addWidget(new KitText(QStringLiteral("Receipt paper"), TextStyle{14.5, 600}));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Chips are built in papers() order, and sync() pairs chips with papers by that same index.
    for (const PrintPrefs::Paper& paper : PrintPrefs::papers()) {
        auto* chip = new ChoiceChip(paper.label);
        chip->setCheckable(true);
        const QString key = paper.value;
        // A tap stores the paper, also the one already chosen; what shows is what is stored.
        connect(chip, &QAbstractButton::clicked, this, [this, key] {
            // Clicking a checkable chip has already toggled it; syncing here puts every chip back
            // to the stored paper, and the new paper shows only once _set has stored it and synced
            // again.
            sync();
            startDetached(_set(QStringLiteral("print_paper"), key));
        });
        chips->addWidget(chip);
        m_papers.append(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);
    col->addWidget(pickers_ui::switchRow(QStringLiteral("Shop logo on receipts"),
                                         QStringLiteral("The logo from the shop profile, at the top"), &m_logo));
    col->addWidget(pickers_ui::switchRow(QStringLiteral("QR code on receipts"),
                                         QStringLiteral("Holds the shop, receipt number, date and total"), &m_qr));
    // The new value is the inverse of the stored one rather than the switch's toggled state.
    // sync() then holds the switch at the stored value until the save finishes.
    connect(m_logo, &QAbstractButton::clicked, this, [this] {
        const bool on = !PrintPrefs::logo(sessionReceiptEnv());
        sync();
        startDetached(_set(QStringLiteral("print_logo"), on ? QStringLiteral("1") : QStringLiteral("0")));
    });
    connect(m_qr, &QAbstractButton::clicked, this, [this] {
        const bool on = !PrintPrefs::qr(sessionReceiptEnv());
        sync();
        startDetached(_set(QStringLiteral("print_qr"), on ? QStringLiteral("1") : QStringLiteral("0")));
    });
    m_test = new KitButton(QStringLiteral("Test print"), QStringLiteral("print"),
                           [](const QWidget* w) { return outlinedButtonStyle(w); });
    m_test->setOnPressed([this] {
        // Only the stored paper "a4" prints in A4 mode; every other paper value prints the other
        // way.
        const bool a4 = PrintPrefs::paper(sessionReceiptEnv()) == QLatin1String("a4");
        startDetached(ReceiptPrint::printIt(this, PrintPrefs::testReceipt(), a4));
    });
    col->addWidget(new DeskEnd(m_test));
    // Any session change, including a stored print preference, redraws the chips and switches.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

void _PrinterCard::sync() {
    const ReceiptEnv env = sessionReceiptEnv();
    const QString paper = PrintPrefs::paper(env);
    const QList<PrintPrefs::Paper> papers = PrintPrefs::papers();
    // The bound covers both lists, so a papers() list whose length differs from the chips built at
    // construction cannot index past either one.
    for (int i = 0; i < m_papers.size() && i < papers.size(); ++i) m_papers[i]->setChecked(papers[i].value == paper);
    m_logo->setChecked(PrintPrefs::logo(env));
    m_qr->setChecked(PrintPrefs::qr(env));
}

// key and value are taken by value so they live across the suspension. The QPointer lets the code
// after the await see whether the card was destroyed while saving.
QCoro::Task<> _PrinterCard::_set(QString key, QString value) {
    QPointer<_PrinterCard> self(this);
    Session::Settings map;
    map.insert(key, value);
    try {
        auto save = savePrintPrefs(std::move(map));
        co_await std::move(save);
    } catch (...) {
        // The card shows what is stored; a failed store shows nothing of its own.
    }
    // Runs after success or failure alike; after a failure the card goes back to showing the old
    // stored value.
    if (self) sync();
}

// ---------------------------------------------------------------- kind of business

QString bizKindIcon(const QString& kind) {
    static const QHash<QString, QString> icons{
        {QStringLiteral("general"), QStringLiteral("fluent-emoji-flat:convenience-store")},
        {QStringLiteral("grocery"), QStringLiteral("fluent-emoji-flat:shopping-cart")},
        {QStringLiteral("restaurant"), QStringLiteral("fluent-emoji-flat:fork-and-knife-with-plate")},
        {QStringLiteral("coffee"), QStringLiteral("fluent-emoji-flat:hot-beverage")},
        {QStringLiteral("bakery"), QStringLiteral("fluent-emoji-flat:croissant")},
        {QStringLiteral("produce"), QStringLiteral("fluent-emoji-flat:green-apple")},
        {QStringLiteral("meat"), QStringLiteral("fluent-emoji-flat:cut-of-meat")},
        {QStringLiteral("pharmacy"), QStringLiteral("fluent-emoji-flat:pill")},
        {QStringLiteral("electronics"), QStringLiteral("fluent-emoji-flat:mobile-phone")},
        {QStringLiteral("retail"), QStringLiteral("fluent-emoji-flat:shopping-bags")},
        {QStringLiteral("garments"), QStringLiteral("fluent-emoji-flat:t-shirt")},
        {QStringLiteral("cosmetics"), QStringLiteral("fluent-emoji-flat:lipstick")},
        {QStringLiteral("salon"), QStringLiteral("fluent-emoji-flat:barber-pole")},
        {QStringLiteral("hardware"), QStringLiteral("fluent-emoji-flat:hammer-and-wrench")},
        {QStringLiteral("jewellery"), QStringLiteral("fluent-emoji-flat:gem-stone")},
        {QStringLiteral("stationery"), QStringLiteral("fluent-emoji-flat:books")},
        {QStringLiteral("auto"), QStringLiteral("fluent-emoji-flat:automobile")},
        {QStringLiteral("toys"), QStringLiteral("fluent-emoji-flat:teddy-bear")},
        {QStringLiteral("wholesale"), QStringLiteral("fluent-emoji-flat:package")},
    };
    // A kind missing from the table yields an empty QString.
    return icons.value(kind);
}

_BizKindCard::_BizKindCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = pickers_ui::cardColumn(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The fixed 40x40 box keeps the row steady when sync() swaps the icon inside it.
    m_iconBox = new QWidget;
    m_iconBox->setFixedSize(40, 40);
    auto* iconLayout = new QVBoxLayout(m_iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitText(QStringLiteral("Kind of business"), TextStyle{14.5, 700}));
    m_label = new KitText(QString(), pickers_ui::muted());
    m_label->setMaxLines(2);
    texts->addWidget(m_label);
    row->addLayout(texts, 1);
    m_change = pickers_ui::changeButton();
    m_change->setOnPressed([this] { startDetached(_pick()); });
    row->addWidget(m_change, 0, Qt::AlignVCenter);
    col->addLayout(row);
    col->addWidget(
        new KitText(QStringLiteral("A pharmacy gets expiry dates, a restaurant gets order types and add-ons, "
                                   "a mobile shop gets serial numbers and warranty, a garment shop gets "
                                   "sizes and colours."),
                    pickers_ui::muted(12.5)));
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

// The label is refreshed on every call. The icon is rebuilt only when the kind differs from the
// one it was built for; on the first call m_icon is null, so the delete does nothing.
void _BizKindCard::sync() {
    const QString kind = Session::instance().setting(QStringLiteral("biz_kind"));
    m_label->setText(bizKindLabel(kind));
    if (m_icon && m_iconKind == kind) return;
    delete m_icon;
    m_iconKind = kind;
    m_icon = new ItemIcon(bizKindIcon(kind), QString::fromLatin1(pickers_ui::kShopFront), Tone::ok, 40);
    m_iconBox->layout()->addWidget(m_icon);
}

// Opens the picker with the current kind and awaits the chosen one, then stores it and reports the
// outcome with a toast or error. The card may be gone after either await, which is why self is
// checked each time.
QCoro::Task<> _BizKindCard::_pick() {
    QPointer<_BizKindCard> self(this);
    const QString current = Session::instance().setting(QStringLiteral("biz_kind"));
    auto ask = showAppSheet<QString>(
        this,
        [current](AppSheet* sheet) {
            auto* content = new _BizKindSheet(current);
            QPointer<AppSheet> s(sheet);
            content->onChosen = [s](const QString& kind) {
                if (s) s->closeWith(kind);
            };
            return content;
        },
        SheetOptions{.maxWidth = 760});
    const std::optional<QString> chosen = co_await std::move(ask);
    // Nothing is stored when the card is gone, the sheet returned no value, or the same kind was
    // picked again.
    if (!self || !chosen || *chosen == current) co_return;
    // The exception is kept rather than handled in the catch, so self can be checked before
    // anything touches this.
    std::exception_ptr failure;
    try {
        auto save = saveBizKind(*chosen);
        co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        showToast(this, QStringLiteral("Saved"));
        co_return;
    }
    // Rethrowing sorts the failure by type: a network ApiException gets the online-shop message,
    // any other ApiException goes to showError, and anything else gets the generic toast.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        if (e.isNetwork())
            showToast(this, QStringLiteral("Connect to the internet to change the kind of business of an Online shop."),
                      {.error = true});
        else
            showError(this, e);
    } catch (...) {
        showToast(this, QStringLiteral("Could not save. Please try again."), {.error = true});
    }
}

_BizKindTile::_BizKindTile(QString kind, bool selected, QWidget* parent)
    : QWidget(parent), m_kind(std::move(kind)), m_selected(selected) {
    // A fixed height keeps every row of the grid the same height, whatever the label length.
    setFixedHeight(128);
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 14, 10, 10);
    col->setSpacing(8);
    col->addWidget(new ItemIcon(bizKindIcon(m_kind), QString::fromLatin1(pickers_ui::kShopFront), Tone::ok, 52), 0,
                   Qt::AlignHCenter);
    auto* label = new KitText(bizKindLabel(m_kind), TextStyle{13, 700, 0, 1.25});
    label->setMaxLines(2);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(label, 1);
    onThemeChanged(this, [this] { update(); });
}

// The rounded rect is inset by half the pen width so the 1 or 2 px border stays inside the widget.
// A selected tile adds a 20 px check disc 8 px from the top right; at width 160 the disc starts at
// x = 132.
void _BizKindTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_selected ? 2 : 1;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    p.fillPath(path, m_selected ? AppColors::teal50() : AppColors::panel());
    p.setPen(QPen(m_selected ? AppColors::teal700() : AppColors::line(), border));
    p.drawPath(path);
    if (m_selected) {
        const QRectF disc(width() - 8 - 20, 8, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::teal700());
        p.drawEllipse(disc);
        paintIcon(p, disc, QStringLiteral("check"), 14, Qt::white);
    }
}

void _BizKindTile::mouseReleaseEvent(QMouseEvent* event) {
    // onTap fires only if the release is still inside the tile, so pressing and then dragging off
    // does nothing.
    if (rect().contains(event->position().toPoint()) && onTap) onTap();
}

_BizKindSheet::_BizKindSheet(QString current, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(8);
    col->addWidget(new KitText(QStringLiteral("Kind of business"), TextStyle{18, 700}));
    col->addWidget(new KitText(QStringLiteral("The app shows the screens and fields your kind of business uses"),
                               pickers_ui::muted()));
    auto* gridBox = new QWidget;
    m_grid = new QGridLayout(gridBox);
    m_grid->setContentsMargins(0, 8, 0, 0);
    m_grid->setSpacing(10);
    // The first tile is for the empty kind, and each non-empty key of bizKinds() follows in order.
    QStringList kinds{QString()};
    for (const auto& [key, label] : bizKinds())
        if (!key.isEmpty()) kinds.append(key);
    for (const QString& kind : kinds) {
        auto* tile = new _BizKindTile(kind, kind == current);
        // kind is captured by value; a tap does nothing until the sheet's onChosen has been set.
        tile->onTap = [this, kind] {
            if (onChosen) onChosen(kind);
        };
        m_tiles.append(tile);
    }
    // The tiles are not in the grid yet; place() puts them there.
    col->addWidget(pickers_ui::scrollable(gridBox), 1);
    place();
}

void _BizKindSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Uses 160 px tiles and 2 to 4 columns. Example: width 500 gives 3 columns, so of 11 tiles, tile 7
// lands at row 2, column 1. Stretch is reset on all four possible columns so that a column left
// from a wider layout stops taking space.
void _BizKindSheet::place() {
    const int columns = tilesPerLine(width(), 160, 2, 4);
    // Resizes that keep the same column count leave the grid untouched.
    if (columns == m_columns) return;
    m_columns = columns;
    for (_BizKindTile* t : m_tiles) m_grid->removeWidget(t);
    for (int i = 0; i < m_tiles.size(); ++i) m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    for (int c = 0; c < 4; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// ---------------------------------------------------------------- theme

_Swatch::_Swatch(ShopTheme theme, double side, QWidget* parent)
    : QWidget(parent), m_theme(std::move(theme)), m_side(side) {
    // Rounds up so a fractional side still fits the whole drawing.
    setFixedSize(qCeil(side), qCeil(side));
}

void _Swatch::setTheme(ShopTheme theme) {
    m_theme = std::move(theme);
    update();
}

// Three overlapping discs, each half the side across. With side 36 they sit at (0,0), (18,4.32)
// and (9,18), each 18 px. No more discs are drawn than swatch() returns colours.
void _Swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QColor> colours = m_theme.swatch();
    const double d = m_side / 2;
    const QPointF corners[3] = {{0, 0}, {m_side - d, 0.12 * m_side}, {0.25 * m_side, m_side - d}};
    p.setPen(QPen(QColor::fromRgba(0x33000000), 1));
    for (int i = 0; i < 3 && i < colours.size(); ++i) {
        p.setBrush(colours[i]);
        // Shrinking by half a pixel keeps the 1 px outline inside the disc's square.
        p.drawEllipse(QRectF(corners[i], QSizeF(d, d)).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

_ThemeTile::_ThemeTile(ShopTheme theme, bool selected, QWidget* parent)
    : QWidget(parent), m_theme(std::move(theme)), m_selected(selected) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new _Swatch(m_theme, 36), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new KitText(m_theme.name, TextStyle{13.5, 700});
    name->setTranslated(false);
    name->setFit(KitText::Fit::Elide);
    texts->addWidget(name);
    auto* kind = new KitText(m_theme.kind, pickers_ui::muted(12));
    kind->setMaxLines(2);
    texts->addWidget(kind);
    row->addLayout(texts, 1);
    // Room for the check mark at the right, shown when selected.
    row->addSpacing(20);
    onThemeChanged(this, [this] { update(); });
}

// An unchanged state skips the repaint.
void _ThemeTile::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

void _ThemeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_selected ? 2 : 1;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    p.fillPath(path, m_selected ? AppColors::teal50() : AppColors::panel());
    p.setPen(QPen(m_selected ? AppColors::teal700() : AppColors::line(), border));
    p.drawPath(path);
    if (m_selected)
        paintIcon(p, QRectF(width() - 12 - 20, (height() - 20) / 2.0, 20, 20), QStringLiteral("check_circle"), 20,
                  AppColors::teal700());
}

// The tile only stores the theme id. The sheet's sync, run on ThemeChoice::changed, then updates
// every tile's selection, so what shows always follows the stored choice.
void _ThemeTile::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) return;
    startDetached(ThemeChoice::instance().set(m_theme.id));
}

_ThemeSheet::_ThemeSheet(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(8);
    col->addWidget(new KitText(QStringLiteral("Colour theme"), TextStyle{18, 700}));
    col->addWidget(new KitText(QStringLiteral("Changes the app colours on this device"), pickers_ui::muted()));
    auto* body = new QWidget;
    auto* groups = new QVBoxLayout(body);
    groups->setContentsMargins(0, 8, 0, 0);
    groups->setSpacing(8);
    for (bool dark : {false, true}) {
        // The loop runs light first, then dark; each group's grid is owned by its own box.
        Group& g = dark ? m_dark : m_light;
        groups->addWidget(
            new KitText(dark ? QStringLiteral("Dark themes") : QStringLiteral("Light themes"), TextStyle{14.5, 700}));
        g.box = new QWidget;
        new QGridLayout(g.box);
        g.box->layout()->setContentsMargins(0, 0, 0, 8);
        static_cast<QGridLayout*>(g.box->layout())->setSpacing(8);
        for (const ShopTheme& t : shopThemes())
            if (t.dark == dark) g.tiles.append(new _ThemeTile(t, t.id == ThemeChoice::instance().value()));
        // tilesPerLine never returns less than 1, so 0 forces the first place() to arrange every
        // group.
        g.perLine = 0;
        groups->addWidget(g.box);
    }
    groups->addStretch(1);
    col->addWidget(pickers_ui::scrollable(body), 1);
    connect(&ThemeChoice::instance(), &ThemeChoice::changed, this, [this] { sync(); });
    place();
}

QList<_ThemeTile*> _ThemeSheet::tiles() const { return m_light.tiles + m_dark.tiles; }

int _ThemeSheet::perLine(bool dark) const { return dark ? m_dark.perLine : m_light.perLine; }

void _ThemeSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Each group is re-laid only when its own count changes. The tile width is 220 with 1 to 3 per
// line: width 700 leaves room 660 and gives 3, while width 400 leaves 360 and gives 1.
void _ThemeSheet::place() {
    for (Group* g : {&m_light, &m_dark}) {
        // The group spans the sheet less its margins.
        const int room = std::max(width() - 40, 0);
        const int n = tilesPerLine(room, 220, 1, 3);
        if (n == g->perLine) continue;
        g->perLine = n;
        auto* grid = static_cast<QGridLayout*>(g->box->layout());
        for (_ThemeTile* t : g->tiles) grid->removeWidget(t);
        for (int i = 0; i < g->tiles.size(); ++i) grid->addWidget(g->tiles[i], i / n, i % n);
        // Stretch is cleared on unused columns so the tiles of a one-column layout span the full
        // width.
        for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, c < n ? 1 : 0);
    }
}

void _ThemeSheet::sync() {
    // Marks exactly the tiles whose id equals the stored theme.
    for (_ThemeTile* t : tiles()) t->setSelected(t->theme().id == ThemeChoice::instance().value());
}

_ThemeCard::_ThemeCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = pickers_ui::cardColumn(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Starts on the stored theme; sync() sets it again together with the texts.
    m_swatch = new _Swatch(shopThemeById(ThemeChoice::instance().value()), 40);
    row->addWidget(m_swatch, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new KitText(QString(), TextStyle{14.5, 700});
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    texts->addWidget(m_name);
    m_kind = new KitText(QString(), pickers_ui::muted());
    m_kind->setMaxLines(2);
    texts->addWidget(m_kind);
    row->addLayout(texts, 1);
    m_change = pickers_ui::changeButton();
    m_change->setOnPressed([this] {
        // Each press builds a fresh sheet, and that sheet reads the stored theme when it is built.
        openAppSheet(
            this, [](AppSheet*) { return new _ThemeSheet; }, SheetOptions{.maxWidth = 760});
    });
    row->addWidget(m_change, 0, Qt::AlignVCenter);
    col->addLayout(row);
    col->addWidget(new KitText(QStringLiteral("Changes the app colours on this device"), pickers_ui::muted(12.5)));
    connect(&ThemeChoice::instance(), &ThemeChoice::changed, this, [this] { sync(); });
    sync();
}

// Reads the stored id on each call, so the swatch, the name and the kind always describe the same
// theme.
void _ThemeCard::sync() {
    const ShopTheme& theme = shopThemeById(ThemeChoice::instance().value());
    m_swatch->setTheme(theme);
    m_name->setText(theme.name);
    m_kind->setText(theme.kind);
}

}  // namespace kasro
