/*
 * Draws the selectable tiles used by the money forms and lays them out in a height-for-width grid.
 * _Tile is a button that paints its own rounded card and badge from one value, m_look, which runs
 * from 0 for plain to 1 for selected and fades between them. A tile with no tap action is disabled
 * and dimmed. MoneyTileGrid places its tiles by hand in columns and reports its height from the
 * same pass. AccountTiles and ChoiceTiles hold the data and rebuild their tiles only when the list
 * of ids or keys changes; otherwise they refresh the texts and looks of the tiles they already
 * have.
 */
#include "screens/accounts/money_tiles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// The default gap between tiles, both across and down, also used before a visible trailing text.
constexpr int kTileGap = 8;
// The opacity of a tile that cannot be tapped.
constexpr double kDimmed = 0.6;

QColor tilePrimary() { return AppColors::teal700(); }

}  // namespace

// When money_kind is empty, only the account with code 1001 counts as cash; otherwise the kind
// decides.
Icon moneyIcon(const Json& account) {
    const QString kind = asStr(fieldOf(account, "money_kind"));
    const bool cash =
        kind.isEmpty() ? asStr(fieldOf(account, "code")) == QLatin1String("1001") : kind == QLatin1String("cash");
    return cash ? QStringLiteral("payments") : QStringLiteral("account_balance");
}

// ---- the tile

class _TileBadge : public QWidget {
public:
    // The badge is a child of the tile and ignores the mouse, so clicks on it reach the tile's
    // button.
    explicit _TileBadge(_Tile* tile) : QWidget(tile), m_tile(tile) {
        setFixedSize(36, 36);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Reads the tile's current colours and icon at paint time, so fades and theme changes show
    // once the tile calls update on the badge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_tile->badgeColor());
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        paintIcon(p, QRectF(rect()), m_tile->m_icon, 19, m_tile->iconColor());
    }

private:
    _Tile* m_tile;
};

// The body joins the tile's layout and is made transparent to the mouse, so every click on the
// tile lands on the button itself.
_Tile::_Tile(QWidget* body, QWidget* parent) : QAbstractButton(parent), m_body(body) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the grid ask the tile for its height at the column width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(0);
    m_badge = new _TileBadge(this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(body, 1, Qt::AlignVCenter);
    // The trailing text is already translated, shrinks to fit and is capped at 150 pixels wide. It
    // stays hidden until setTrailing gives it text.
    m_trailing = new KitText(QString(), TextStyle{12.5, 600, 0, 0, &AppColors::muted});
    m_trailing->setTranslated(false);
    m_trailing->setFit(KitText::Fit::Shrink);
    m_trailing->setTabular(true);
    m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_trailing->setMaximumWidth(150);
    m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_trailing->hide();
    // The spacer before the trailing text is zero wide while the text is hidden, so a tile without
    // it has no extra gap.
    m_trailingGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(m_trailingGap);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);

    // The fade animates m_look. Each step repaints the card and the badge, which reads the same
    // value.
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_look = v.toDouble();
        update();
        m_badge->update();
    });
    // The opacity effect stays installed and is only switched on for tiles without a tap action.
    m_dim = new QGraphicsOpacityEffect(this);
    m_dim->setOpacity(kDimmed);
    m_dim->setEnabled(false);
    setGraphicsEffect(m_dim);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The pick may rebuild the form around this tile: run a copy.
        const std::function<void()> tap = m_onTap;
        if (tap) tap();
    });
    // Both card and badge take their colours from the theme at paint time, so a theme change
    // repaints both.
    onThemeChanged(this, [this] {
        update();
        m_badge->update();
    });
}

// A null onTap both disables the tile and turns on the dimming, so a tile that cannot be picked
// neither reacts nor looks active.
void _Tile::setLook(bool selected, const Icon& icon, std::function<void()> onTap, bool alignTop) {
    m_icon = icon;
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
    m_dim->setEnabled(!m_onTap);
    // The layout is touched only when alignTop differs from the last call.
    if (alignTop != m_alignTop) {
        m_alignTop = alignTop;
        const Qt::Alignment a = alignTop ? Qt::AlignTop : Qt::AlignVCenter;
        layout()->setAlignment(m_badge, a);
        layout()->setAlignment(m_body, a);
        layout()->setAlignment(m_trailing, a);
    }
    const double target = selected ? 1.0 : 0.0;
    m_selected = selected;
    // Before the first paint, or while hidden, the look jumps straight to its target with no fade.
    if (!m_painted || !isVisible()) {
        m_fade->stop();
        m_look = target;
    } else if (m_fade->state() == QAbstractAnimation::Running ? m_fade->endValue().toDouble() != target
                                                              : m_look != target) {
        // A fade restarts only when its goal changes: a running fade is judged by its end value,
        // an idle tile by its current look. Setting the same selection again leaves a running fade
        // alone.
        m_fade->stop();
        // The new fade starts from wherever m_look is now, so a fade reversed halfway goes on from
        // the in-between look.
        m_fade->setStartValue(m_look);
        m_fade->setEndValue(target);
        m_fade->start();
    }
    update();
    m_badge->update();
}

// Empty text hides the label and shrinks the spacer to 0. Other text shows it with a gap of 8, and
// invalidate makes the layout recompute its sizes.
void _Tile::setTrailing(const QString& text, ColorFn color) {
    m_trailing->setColor(std::move(color));
    m_trailing->setText(text);
    m_trailing->setVisible(!text.isEmpty());
    m_trailingGap->changeSize(text.isEmpty() ? 0 : kTileGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout()->invalidate();
}

// A tappable tile reports 1.0 and one that cannot be tapped reports 0.6.
double _Tile::shownOpacity() const { return m_dim->isEnabled() ? m_dim->opacity() : 1.0; }

double _Tile::look() const { return m_look; }

// The inner blend is fixed at 0.08. The outer one moves with look(), so the fill is one colour at
// 0 and the other at 1.
QColor _Tile::cardColor() const {
    const QColor panel = AppColors::panel();
    return blend(blend(tilePrimary(), panel, 0.08), panel, look());
}

QColor _Tile::borderColor() const { return blend(tilePrimary(), AppColors::line(), look()); }

// The border grows from 1.0 when plain to 1.6 when selected, for example 1.3 halfway through a
// fade.
double _Tile::borderWidth() const { return 1.0 + 0.6 * look(); }

QColor _Tile::badgeColor() const {
    return blend(tilePrimary(), blend(tilePrimary(), AppColors::panel(), 0.10), look());
}

QColor _Tile::iconColor() const { return blend(QColor(Qt::white), tilePrimary(), look()); }

// m_painted marks the first paint; after it, setLook fades instead of jumping.
void _Tile::paintEvent(QPaintEvent*) {
    m_painted = true;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = borderWidth();
    // The card is inset by half the border width so the stroke, centred on the path, stays inside
    // the widget; a 1.6 border insets by 0.8.
    const QRectF card = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, cardColor());
    // While the tile is pressed, an ink overlay at 8% alpha darkens the fill.
    if (isDown()) {
        QColor press = AppColors::ink();
        press.setAlphaF(0.08);
        p.fillPath(shape, press);
    }
    p.setPen(QPen(borderColor(), bw));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // Keyboard focus adds an inner ring 2 pixels inside the card.
    if (hasFocus()) {
        p.setPen(QPen(tilePrimary(), 2));
        p.drawRoundedRect(card.adjusted(2, 2, -2, -2), 10, 10);
    }
}

// ---- the grid

MoneyTileGrid::MoneyTileGrid(const QList<QWidget*>& tiles, Columns columns, QWidget* parent)
    : QWidget(parent), m_columns(std::move(columns)) {
    // Expanding width with height-for-width, so the parent layout asks heightForWidth for the
    // height at the width it gives.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTiles(tiles);
}

void MoneyTileGrid::setTiles(const QList<QWidget*>& tiles) {
    // Old tiles missing from the new list are hidden, lose their object name so a lookup by name
    // no longer finds them, and are deleted later rather than at once.
    for (QWidget* old : m_tiles)
        if (!tiles.contains(old)) {
            old->hide();
            old->setObjectName(QString());
            old->deleteLater();
        }
    m_tiles = tiles;
    // Each tile is reparented to the grid and shown, because the grid positions its children
    // itself rather than through a layout.
    for (QWidget* t : m_tiles) {
        t->setParent(this);
        t->show();
    }
    place(width(), true);
    updateGeometry();
}

// Two columns from 480 pixels wide, one column below that.
int MoneyTileGrid::columnsFor(int width) { return width >= 480 ? 2 : 1; }

int MoneyTileGrid::tileWidth(int width, int columns) { return tileWidth(width, columns, kTileGap); }

// Integer division rounds down: 500 wide in two columns with gap 8 gives (500 - 8) / 2 = 246. A
// negative result is clamped to 0, and a column count below 1 counts as 1.
int MoneyTileGrid::tileWidth(int width, int columns, int gap) {
    if (columns < 1) columns = 1;
    return std::max(0, (width - (columns - 1) * gap) / columns);
}

void MoneyTileGrid::setGap(int gap) {
    m_gap = gap;
    place(width(), true);
    updateGeometry();
}

int MoneyTileGrid::columnsAt(int width) const {
    // A custom column function is used when given, with a floor of 1; otherwise the 480 rule
    // applies.
    return m_columns ? std::max(1, m_columns(this, width)) : columnsFor(width);
}

// A single pass computes the height and, with apply, moves the tiles, so the reported height
// matches the placement. Tiles fill each row left to right, each row is as tall as its tallest
// tile, and rows are separated by the gap.
int MoneyTileGrid::place(int width, bool apply) const {
    const int columns = columnsAt(width);
    const int gap = m_gap.value_or(kTileGap);
    const int w = tileWidth(width, columns, gap);
    int column = 0, y = 0, rowHeight = 0;
    for (QWidget* tile : m_tiles) {
        const int wanted = tile->hasHeightForWidth() ? tile->heightForWidth(w) : tile->sizeHint().height();
        // The wanted height is clamped to the tile's minimum and maximum. The max keeps the upper
        // bound from falling below the lower one, which would give std::clamp an invalid range.
        const int h = std::clamp(wanted, tile->minimumHeight(), std::max(tile->minimumHeight(), tile->maximumHeight()));
        if (apply) tile->setGeometry(column * (w + gap), y, w, h);
        rowHeight = std::max(rowHeight, h);
        if (++column == columns) {
            y += rowHeight + gap;
            column = 0;
            rowHeight = 0;
        }
    }
    // A partly filled last row adds its own height; otherwise the gap after the last full row is
    // taken off. With tiles 60 high in two columns, three tiles give 68 + 60 = 128, two give 68 -
    // 8 = 60, and none give 0.
    if (column > 0) return y + rowHeight;
    return y > 0 ? y - gap : 0;
}

int MoneyTileGrid::heightForWidth(int width) const { return place(width, false); }

QSize MoneyTileGrid::sizeHint() const {
    // Before the grid has a width, the hint assumes 480, the width at which two columns begin.
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

// A minimum width of 0 lets the grid shrink, while the minimum height is what the current width
// needs.
QSize MoneyTileGrid::minimumSizeHint() const { return {0, heightForWidth(width())}; }

// A layout request re-places the tiles and tells the parent that the height may have changed.
bool MoneyTileGrid::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        place(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

// The parent is asked to re-measure only when this width needs a different height from the current
// one.
void MoneyTileGrid::resizeEvent(QResizeEvent*) {
    place(width(), true);
    if (height() != heightForWidth(width())) updateGeometry();
}

MoneyTileGrid* tileGrid(const QList<QWidget*>& tiles) { return new MoneyTileGrid(tiles); }

// ---- account tiles

namespace {

// The name and balance labels get the object names that tileText looks up later. Both show data as
// given, without translation, and elide when too long.
QWidget* accountTileBody() {
    auto* body = new QWidget;
    // The trailing text shrinks before the name and balance are cut short.
    body->setMinimumWidth(110);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* name = new KitText(QString(), TextStyle{14, 700, 0, 0, &AppColors::ink});
    name->setObjectName(QStringLiteral("name"));
    name->setTranslated(false);
    name->setFit(KitText::Fit::Elide);
    auto* balance = new KitText(QString(), TextStyle{12.5, 500, 0, 0, &AppColors::muted});
    balance->setObjectName(QStringLiteral("balance"));
    balance->setTranslated(false);
    balance->setFit(KitText::Fit::Elide);
    balance->setTabular(true);
    col->addWidget(name);
    col->addWidget(balance);
    return body;
}

// The title and subtitle keep KitText's translation, because the choices give English text.
QWidget* choiceTileBody() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* title = new KitText(QString(), TextStyle{14, 700, 0, 0, &AppColors::ink});
    title->setObjectName(QStringLiteral("title"));
    auto* subtitle = new KitText(QString(), TextStyle{12, 400, 0, 1.25, &AppColors::muted});
    subtitle->setObjectName(QStringLiteral("subtitle"));
    col->addWidget(title);
    col->addWidget(subtitle);
    return body;
}

// Finds a body label by object name; the names are those set by the two body builders.
KitText* tileText(QWidget* body, const char* name) { return body->findChild<KitText*>(QString::fromLatin1(name)); }

}  // namespace

AccountTiles::AccountTiles(Json accounts, std::optional<qint64> selectedId, std::function<void(qint64)> onPick,
                           double amount, bool outgoing, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_grid = new MoneyTileGrid;
    col->addWidget(m_grid);
    // A language change re-runs sync, so the translated trailing texts follow the new language.
    onLangChanged(this, [this] { sync(); });
    set(std::move(accounts), selectedId, amount, outgoing);
}

// Only outgoing money with a positive amount can be short; whether the balance covers it is
// decided by Money::covers.
bool AccountTiles::isShort(double balance, double amount, bool outgoing) {
    return outgoing && amount > 0 && !Money::covers(balance, amount);
}

void AccountTiles::set(Json accounts, std::optional<qint64> selectedId, double amount, bool outgoing) {
    m_accounts = asList(accounts);
    m_selected = selectedId;
    m_amount = amount;
    m_outgoing = outgoing;
    sync();
}

// Tiles sit in the grid in the same order as m_ids, so an index in one is the index in the other.
// An unknown id gives null.
_Tile* AccountTiles::tile(qint64 id) const {
    const qsizetype at = m_ids.indexOf(id);
    return at < 0 ? nullptr : static_cast<_Tile*>(m_grid->tiles()[at]);
}

void AccountTiles::sync() {
    QList<qint64> ids;
    for (const Json& e : m_accounts) ids << asInt(fieldOf(e, "id"));
    // Tiles are rebuilt only when the list of ids changes in content or order. Otherwise the
    // existing tiles are updated in place, which keeps their fades.
    if (ids != m_ids) {
        QList<QWidget*> tiles;
        for (qint64 id : ids) {
            auto* t = new _Tile(accountTileBody());
            t->setObjectName(QStringLiteral("acct-") + QString::number(id));
            tiles << t;
        }
        m_grid->setTiles(tiles);
        m_ids = ids;
    }
    const QString cur = _cur();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const Json& e = m_accounts[size_t(i)];
        auto* t = static_cast<_Tile*>(m_grid->tiles()[i]);
        const qint64 id = ids[i];
        const double balance = asDouble(fieldOf(e, "balance"));
        // To the cent, so that a few thousandths under zero read as 0, not as -0.
        const double after = std::round((m_outgoing ? balance - m_amount : balance + m_amount) * 100) / 100 + 0.0;
        const bool isShortNow = isShort(balance, m_amount, m_outgoing);
        tileText(t->body(), "name")->setText(asStr(fieldOf(e, "name")));
        tileText(t->body(), "balance")->setText(Fmt::money(balance, cur));
        std::function<void()> tap;
        // A short tile gets no tap action, which disables and dims it.
        if (!isShortNow)
            tap = [this, id] {
                if (m_onPick) m_onPick(id);
            };
        t->setLook(m_selected == id, moneyIcon(e), std::move(tap), false);
        // There is no trailing text for an amount of 0 or less; the negated test also covers NaN.
        // Short tiles say Not enough in the danger colour, and the rest show the balance after,
        // formatted by Fmt::money: 500 going out of 1200 reads as Left after with 700.
        if (!(m_amount > 0))
            t->setTrailing(QString(), {});
        else if (isShortNow)
            t->setTrailing(kasro::tr(QStringLiteral("Not enough")), &AppColors::danger);
        else
            t->setTrailing(
                kasro::tr(m_outgoing ? QStringLiteral("Left after: {amount}") : QStringLiteral("After: {amount}"),
                          Json{{"amount", toStd(Fmt::money(after, cur))}}),
                &AppColors::muted);
    }
}

// ---- choice tiles

ChoiceTiles::ChoiceTiles(QList<MoneyChoice> choices, QString selectedKey, std::function<void(QString)> onPick,
                         MoneyTileGrid::Columns columns, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // Choice tiles hand the optional column rule to their grid.
    m_grid = new MoneyTileGrid({}, std::move(columns));
    col->addWidget(m_grid);
    set(std::move(choices), std::move(selectedKey));
}

void ChoiceTiles::set(QList<MoneyChoice> choices, QString selectedKey) {
    m_choices = std::move(choices);
    m_selected = std::move(selectedKey);
    sync();
}

// Keys and tiles share one order, so the index of a key finds its tile. An unknown key gives null.
_Tile* ChoiceTiles::tile(const QString& key) const {
    const qsizetype at = m_keys.indexOf(key);
    return at < 0 ? nullptr : static_cast<_Tile*>(m_grid->tiles()[at]);
}

void ChoiceTiles::sync() {
    QStringList keys;
    for (const MoneyChoice& c : m_choices) keys << c.key;
    // As with account tiles, a change in the keys rebuilds every tile, while the same keys only
    // refresh texts and looks.
    if (keys != m_keys) {
        QList<QWidget*> tiles;
        for (const QString& key : keys) {
            auto* t = new _Tile(choiceTileBody());
            t->setObjectName(QStringLiteral("choice-") + key);
            tiles << t;
        }
        m_grid->setTiles(tiles);
        m_keys = keys;
    }
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const MoneyChoice& c = m_choices[i];
        auto* t = static_cast<_Tile*>(m_grid->tiles()[i]);
        tileText(t->body(), "title")->setText(c.title);
        tileText(t->body(), "subtitle")->setText(c.subtitle);
        const QString key = c.key;
        // Every choice tile gets a tap action, so none is dimmed, and its contents are aligned to
        // the top.
        t->setLook(
            m_selected == key, c.icon,
            [this, key] {
                if (m_onPick) m_onPick(key);
            },
            true);
    }
}

}  // namespace kasro
