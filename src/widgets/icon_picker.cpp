/*
 * Implements the icon chooser. IconPicker searches IconStore with the trimmed query and the chosen
 * style, turns each result name into a PickTile, and lays the tiles out in a TileGrid. A stacked
 * widget switches between spinner, message and tile pages according to a status string. Each tile
 * fetches its own SVG when the store has none cached. pickIcon hosts the picker in an app sheet
 * and ends with the tapped name. IconField shows the current icon and reports choose, suggest or
 * remove results only through its callback.
 */
#include "widgets/icon_picker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <cmath>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/feedback.h"
#include "widgets/icon_store.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {

// Upper bound on a tile's edge in pixels; gridOf keeps adding columns until each tile fits under
// it.
constexpr int kTileMax = 64;
constexpr int kTileGap = 6;
// Margin around the grid inside the scroll area.
constexpr int kBoxInset = 8;

ButtonStyle chipStyle(bool selected) {
    ButtonStyle s;
    s.background = selected ? ColorFn(&AppColors::teal50) : ColorFn(&AppColors::panel);
    s.foreground = selected ? ColorFn(&AppColors::teal800) : ColorFn(&AppColors::ink);
    s.border = selected ? ColorFn(&AppColors::teal700) : ColorFn(&AppColors::line);
    s.borderWidth = 1;
    s.minimumSize = {0, 34};
    s.paddingH = 14;
    s.radius = -1;
    s.fontPx = 13;
    s.weight = selected ? 700 : 500;
    return s;
}

// A hyphenated icon name as words: "mdi:rice-bowl" shows "rice bowl".
QString tooltipOf(const QString& name) {
    // lastIndexOf gives -1 when there is no colon, so adding one yields 0 and the whole name is
    // kept.
    QString own = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    own.replace(QLatin1Char('-'), QLatin1Char(' '));
    return own;
}

}  // namespace

// ---- PickTile

PickTile::PickTile(const QString& name, bool current, QWidget* parent)
    : QAbstractButton(parent), m_name(name), m_current(current) {
    // A cached SVG is used at once; only on a miss does the constructor start load(), which shows
    // the spinner until the fetch ends.
    setSvg(IconStore::cached(name));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltipOf(name));
    m_spinner = new Spinner(18, 2, &AppColors::teal700, this);
    m_spinner->setVisible(false);
    onThemeChanged(this, [this] { update(); });
    if (!m_svg) load();
}

QCoro::Task<> PickTile::load() {
    // setTiles may delete this tile while the fetch is pending, so the guard is checked before any
    // member is touched.
    QPointer<PickTile> self(this);
    m_spinner->setVisible(true);
    auto get = IconStore::load(m_name);
    const std::optional<QString> svg = co_await std::move(get);
    if (!self) co_return;
    m_spinner->setVisible(false);
    setSvg(svg);
    // An empty result marks the tile failed, so paintEvent draws the broken-image glyph instead of
    // an empty frame.
    m_failed = !svg;
    update();
}

PickTile::~PickTile() = default;

void PickTile::setSvg(std::optional<QString> svg) {
    m_svg = std::move(svg);
    // The renderer is dropped first. An SVG that fails isSafeSvg or does not parse then leaves no
    // renderer, and paintEvent falls back to the glyph.
    m_renderer.reset();
    if (!m_svg || !isSafeSvg(*m_svg)) return;
    auto renderer = std::make_unique<QSvgRenderer>(m_svg->toUtf8());
    if (!renderer->isValid()) return;
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    m_renderer = std::move(renderer);
}

void PickTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(AppColors::panel());
    p.setPen(m_current ? QPen(AppColors::teal700(), 2) : QPen(AppColors::line(), 1));
    p.drawRoundedRect(box, 10, 10);
    // The spinner is re-centred on every paint because the grid resizes tiles through setGeometry.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // While loading (no SVG, not failed) only the frame is drawn; the spinner child shows
    // progress.
    if (!m_svg && !m_failed) return;
    // The art is a fixed 30 by 30 square centred in the tile; on a 64 tile it starts at 17,17.
    const QRectF art((width() - 30) / 2.0, (height() - 30) / 2.0, 30, 30);
    if (m_renderer) {
        m_renderer->render(&p, art);
        return;
    }
    // Reached when the store had nothing, or its SVG was rejected or could not be parsed.
    paintIcon(p, art, QStringLiteral("broken_image"), 22, AppColors::line());
}

// ---- TileGrid

TileGrid::TileGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the holder layout ask heightForWidth, so the scroll area learns how
    // tall the wrapped rows are.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::setTiles(const QList<PickTile*>& tiles) {
    // The previous tiles are deleted, pending loads included, and the new ones are reparented to
    // the grid. A tile present in both lists would be destroyed, so sync passes freshly built
    // tiles.
    qDeleteAll(m_tiles);
    m_tiles = tiles;
    for (PickTile* tile : m_tiles) {
        tile->setParent(this);
        tile->show();
    }
    place();
    updateGeometry();
}

namespace {
// Columns and tile edge for a width: as many columns as keep each tile at most 64 wide.
std::pair<int, int> gridOf(int width) {
    // Widths below 64 are treated as 64, so a narrow or zero-width grid still gets one 64-pixel
    // column.
    const int usable = std::max(width, kTileMax);
    // Example: width 300 gives ceil(306 / 70) = 5 columns and an edge of (300 - 24) / 5 = 55.
    // Width 64 gives one column with an edge of 64.
    const int columns = std::max(1, int(std::ceil(double(usable + kTileGap) / (kTileMax + kTileGap))));
    const int edge = (usable - kTileGap * (columns - 1)) / columns;
    return {columns, edge};
}
}  // namespace

int TileGrid::heightForWidth(int width) const {
    if (m_tiles.isEmpty()) return 0;
    const auto [columns, edge] = gridOf(width);
    // Ceiling division: 7 tiles in 5 columns make 2 rows.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    // Continuing the example, 2 rows of 55 with one 6-pixel gap give 116.
    return rows * edge + (rows - 1) * kTileGap;
}

// The hint uses a nominal width of 300, so it reports the height the tiles would need at that
// width.
QSize TileGrid::sizeHint() const { return {300, heightForWidth(300)}; }

void TileGrid::resizeEvent(QResizeEvent*) { place(); }

void TileGrid::place() {
    const auto [columns, edge] = gridOf(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int col = i % columns;
        m_tiles[i]->setGeometry(col * (edge + kTileGap), row * (edge + kTileGap), edge, edge);
    }
    // The minimum height stops the holder's stretch from squeezing the grid below its rows, so the
    // scroll area scrolls instead.
    setMinimumHeight(heightForWidth(width()));
}

// ---- IconPicker

IconPicker::IconPicker(const QString& name, const QString& current, QWidget* parent)
    : QWidget(parent), m_current(current) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(10);

    auto* title = new KitText(QStringLiteral("Choose icon"), TextStyle{17, 700});
    auto* sub = new KitText(QStringLiteral("Search thousands of free icons and tap the best match"),
                            TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    auto* head = new QVBoxLayout;
    head->setSpacing(2);
    head->addWidget(title);
    head->addWidget(sub);
    col->addLayout(head);

    m_search = new SearchField(QStringLiteral("Search in English, e.g. rice, milk, shoes"), 350);
    // The field is prefilled from the item name and takes focus only when that leaves it empty.
    m_search->setText(IconStore::queryOf(name));
    m_search->setAutofocus(m_search->text().isEmpty());
    // Every edit starts a new search; replies to earlier ones are dropped by the generation check
    // in _run.
    connect(m_search, &SearchField::changed, this, [this](const QString&) { _find(); });
    col->addWidget(m_search);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const std::pair<QString, QString> styles[] = {{QStringLiteral("all"), QStringLiteral("All")},
                                                  {QStringLiteral("colour"), QStringLiteral("Colour")},
                                                  {QStringLiteral("line"), QStringLiteral("Line")}};
    for (const auto& [style, label] : styles) {
        auto* chip = new KitButton(label, QString(), chipStyle(false), this);
        // The chip's style key is stored as a property so sync can compare it with m_style when
        // restyling.
        chip->setProperty("kasroStyle", style);
        // The init-capture copies the key out of the local array, which is gone by the time the
        // chip is pressed.
        chip->setOnPressed([this, style = style] { setStyle(style); });
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("iconResults"));
    box->setFixedHeight(300);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    // The stack holds three pages in order: spinner, message and tile scroll area. sync picks one
    // by status.
    m_stack = new QStackedWidget(box);
    boxLayout->addWidget(m_stack);

    m_spinnerPage = new QWidget;
    auto* spinBox = new QVBoxLayout(m_spinnerPage);
    spinBox->addStretch(1);
    spinBox->addWidget(new Spinner(28, 3, &AppColors::teal700), 0, Qt::AlignHCenter);
    spinBox->addStretch(1);
    m_stack->addWidget(m_spinnerPage);

    m_messagePage = new QWidget;
    auto* msgBox = new QVBoxLayout(m_messagePage);
    msgBox->setContentsMargins(24, 0, 24, 0);
    msgBox->setSpacing(10);
    msgBox->addStretch(1);
    m_stateGlyph = new IconGlyph(QStringLiteral("auto_awesome"), 30, &AppColors::muted);
    msgBox->addWidget(m_stateGlyph, 0, Qt::AlignHCenter);
    m_stateText = new KitText(QString(), TextStyle{13.5, 600, 0, 0, &AppColors::muted});
    m_stateText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    msgBox->addWidget(m_stateText);
    msgBox->addStretch(1);
    m_stack->addWidget(m_messagePage);

    m_scroll = new QScrollArea;
    // A resizable widget with no horizontal scrollbar makes the grid follow the viewport width, so
    // only vertical scrolling happens.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* gridHolder = new QWidget;
    auto* gridBox = new QVBoxLayout(gridHolder);
    gridBox->setContentsMargins(kBoxInset, kBoxInset, kBoxInset, kBoxInset);
    m_grid = new TileGrid;
    gridBox->addWidget(m_grid);
    gridBox->addStretch(1);
    m_scroll->setWidget(gridHolder);
    m_stack->addWidget(m_scroll);
    col->addWidget(box);

    auto* footer =
        new KitText(QStringLiteral("Icons load from the free Iconify service. Only your search words are sent to it."),
                    TextStyle{11.5, 400, 0, 0, &AppColors::muted});
    col->addWidget(footer);

    // Restyles the results box from the current theme colours; it runs once now and again on each
    // theme change.
    auto paintBox = [box, this] {
        box->setStyleSheet(QStringLiteral("#iconResults { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(AppColors::bg().name(), AppColors::line().name()));
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->widget()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    };
    // A plain QWidget paints its style-sheet background and border only with this attribute set.
    box->setAttribute(Qt::WA_StyledBackground);
    paintBox();
    onThemeChanged(this, paintBox);
    // sync runs first so the chips and the message page match the initial state before _find
    // starts.
    sync();
    _find();
}

void IconPicker::setStyle(const QString& style) {
    // The chip highlight is refreshed by the sync calls inside _find.
    m_style = style;
    _find();
}

void IconPicker::_find() {
    const QString text = m_search->text().trimmed();
    // The generation is bumped even for short queries, so any search still in flight goes stale
    // and cannot overwrite the idle state.
    const int gen = ++m_gen;
    // Queries shorter than two characters after trimming never reach the store; "r" shows the idle
    // hint and clears the tiles.
    if (text.size() < 2) {
        m_status = QStringLiteral("idle");
        m_results.clear();
        sync();
        return;
    }
    m_status = QStringLiteral("loading");
    sync();
    // The task is not awaited here; it keeps its own copies of the text, style and generation.
    _run(text, m_style, gen);
}

QCoro::Task<> IconPicker::_run(QString text, QString style, int gen) {
    QPointer<IconPicker> self(this);
    QStringList found;
    bool failed = false;
    try {
        auto search = IconStore::search(text, style);
        // Any throw from the store is treated as being offline.
        found = co_await std::move(search);
    } catch (...) {
        failed = true;
    }
    // The reply is dropped if the picker is gone or if a newer _find or _show has bumped the
    // generation since this search began.
    if (!self || gen != m_gen) co_return;
    m_results = failed ? QStringList() : found;
    // A failure gives "offline", an empty list gives "none" and anything else gives "done".
    m_status = failed ? QStringLiteral("offline") : (found.isEmpty() ? QStringLiteral("none") : QStringLiteral("done"));
    sync();
}

void IconPicker::_show(const QString& status, const QStringList& results) {
    // Bumping the generation makes any pending search stale, so the state set here stays on
    // screen.
    ++m_gen;
    m_status = status;
    m_results = results;
    sync();
}

void IconPicker::sync() {
    for (KitButton* chip : std::as_const(m_chips))
        chip->setButtonStyle(chipStyle(chip->property("kasroStyle").toString() == m_style));

    // The tiles follow the results; unchanged results keep their tiles (and their loads).
    QStringList shown;
    // Names are compared in order. An identical list keeps the existing tiles and their loads; any
    // difference rebuilds every tile.
    for (PickTile* tile : m_grid->tiles()) shown << tile->name();
    if (shown != m_results) {
        QList<PickTile*> tiles;
        for (const QString& name : std::as_const(m_results)) {
            // The current icon is marked by exact name match.
            auto* tile = new PickTile(name, name == m_current);
            connect(tile, &QAbstractButton::clicked, this, [this, name] { Q_EMIT picked(name); });
            tiles << tile;
        }
        m_grid->setTiles(tiles);
    }

    // The spinner shows only while loading with no results, so old tiles stay visible during a new
    // search. "done", or loading with results, shows the grid.
    if (m_status == QLatin1String("loading") && m_results.isEmpty()) {
        m_stack->setCurrentWidget(m_spinnerPage);
    } else if (m_status == QLatin1String("idle") || m_status == QLatin1String("none") ||
               m_status == QLatin1String("offline")) {
        if (m_status == QLatin1String("idle")) {
            m_stateGlyph->setIconName(QStringLiteral("auto_awesome"));
            m_stateText->setText(QStringLiteral("Type what the item is to see icons"));
        } else if (m_status == QLatin1String("none")) {
            m_stateGlyph->setIconName(QStringLiteral("search_off"));
            m_stateText->setText(QStringLiteral("No icon found. Try a simpler word."));
        } else {
            m_stateGlyph->setIconName(QStringLiteral("wifi_off"));
            m_stateText->setText(QStringLiteral("Icons need the internet. Check your connection and try again."));
        }
        m_stack->setCurrentWidget(m_messagePage);
    } else {
        m_stack->setCurrentWidget(m_scroll);
    }
}

QCoro::Task<std::optional<QString>> pickIcon(QWidget* context, QString name, QString current) {
    auto sheet = showAppSheet<QString>(
        context,
        [name, current](AppSheet* sheet) {
            // The picker is built by the sheet's builder. Its picked signal closes the sheet with
            // the tapped name, which becomes this task's result.
            auto* picker = new IconPicker(name, current);
            QObject::connect(picker, &IconPicker::picked, sheet, [sheet](const QString& n) { sheet->closeWith(n); });
            return picker;
        },
        SheetOptions{.maxWidth = 560, .showDragHandle = true});
    co_return co_await std::move(sheet);
}

// ---- IconField

IconField::IconField(QString value, std::function<void(QString)> onChanged, std::function<QString()> nameOf,
                     Icon fallback, QWidget* parent)
    : QWidget(parent),
      m_value(std::move(value)),
      m_onChanged(std::move(onChanged)),
      m_nameOf(std::move(nameOf)),
      m_fallback(std::move(fallback)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_label = new KitText(QStringLiteral("Icon (optional)"), TextStyle{12.5, 600, 0, 0, &AppColors::muted});
    col->addWidget(m_label);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_tile = new ItemIcon(m_value, m_fallback, Tone::ok, 44);
    row->addWidget(m_tile);
    m_choose = new KitButton(QStringLiteral("Choose icon"), QString(), &outlinedButtonStyle);
    m_choose->setElideLabel(true);
    m_choose->setOnPressed([this] { _choose(); });
    row->addWidget(m_choose);
    m_suggest = new KitButton(QStringLiteral("Suggest"), QStringLiteral("auto_awesome"), [](const QWidget* c) {
        ButtonStyle s = outlinedButtonStyle(c);
        s.iconPx = 16;
        return s;
    });
    m_suggest->setOnPressed([this] { _suggest(); });
    row->addWidget(m_suggest);
    auto* remove = new KitButton(QString(), QStringLiteral("hide_image"), [](const QWidget* c) {
        ButtonStyle s = textButtonStyle(c);
        s.foreground = &AppColors::muted;
        s.paddingH = 8;
        s.iconGap = 0;
        return s;
    });
    // Remove only reports an empty value; m_value changes when the owner calls setValue.
    remove->setOnPressed([this] {
        if (m_onChanged) m_onChanged(QString());
    });
    m_remove = remove;
    row->addWidget(m_remove);
    row->addStretch(1);
    col->addLayout(row);

    // The tooltip is set now and refreshed through kasro::tr on each language change.
    onLangChanged(this, [this] { m_remove->setToolTip(kasro::tr(QStringLiteral("Remove icon"))); });
    m_remove->setToolTip(kasro::tr(QStringLiteral("Remove icon")));
    sync();
}

void IconField::setValue(const QString& value) {
    m_value = value;
    sync();
}

void IconField::sync() {
    m_tile->setData(ItemIconData{.icon = m_value, .fallback = m_fallback, .tone = Tone::ok, .size = 44});
    m_choose->setLabel(m_value.isEmpty() ? QStringLiteral("Choose icon") : QStringLiteral("Change icon"));
    // Suggest shows busy and is disabled while a suggestion runs; _suggest also checks m_busy
    // itself.
    m_suggest->setBusy(m_busy);
    m_suggest->setEnabled(!m_busy);
    m_remove->setVisible(!m_value.isEmpty());
}

QCoro::Task<> IconField::_choose() {
    QPointer<IconField> self(this);
    // The item name is read from the owner at press time, so the picker searches what is typed
    // now.
    const QString name = m_nameOf ? m_nameOf() : QString();
    auto pick = pickIcon(this, name, m_value);
    const std::optional<QString> chosen = co_await std::move(pick);
    // Closing the sheet without a pick gives no value and leaves the field unchanged; a pick is
    // only reported to the owner.
    if (!self || !chosen) co_return;
    if (m_onChanged) m_onChanged(*chosen);
}

QCoro::Task<> IconField::_suggest() {
    // Guards against overlapping suggestions, such as a direct call while one is still running.
    if (m_busy) co_return;
    QPointer<IconField> self(this);
    const QString name = m_nameOf ? m_nameOf() : QString();
    // A name without searchable words shows an error toast and stops before the store is asked.
    if (IconStore::queryOf(name).isEmpty()) {
        showToast(this, QStringLiteral("Type the name first."), {.error = true});
        co_return;
    }
    m_busy = true;
    sync();
    auto suggest = IconStore::suggest(name);
    const QString found = co_await std::move(suggest);
    if (!self) co_return;
    // Busy is cleared only if the field still exists, which the guard above checks.
    m_busy = false;
    sync();
    if (!found.isEmpty()) {
        if (m_onChanged) m_onChanged(found);
    } else {
        // With no suggestion, the manual picker opens instead, prefilled from the same name.
        auto choose = _choose();
        co_await std::move(choose);
    }
}

}  // namespace kasro
