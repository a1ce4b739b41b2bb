/*
 * Keeps the shop's halls and their tables and whether sales use them, and shows them on a settings
 * card and on a page of their own. A hall is a JSON object with "id", "name" and a "tables" array
 * of objects with "id" and "name". Every edit builds a whole new list and hands it to saveTables,
 * which records it as the newest so currentHalls and currentTablesOn show it at once, then waits
 * its turn so saves reach Session::saveShop in the order they were made. Each finished save emits
 * servedOne, on which the card re-syncs and the page rebuilds. _RoomCard edits one hall and
 * reports the new hall through its change callback, _TableChips paints that hall's tables, and
 * TablesScreen keeps one card per hall id and reuses it across rebuilds.
 */
#include "screens/settings/tables_screen.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStaticText>
#include <QToolTip>
#include <QVBoxLayout>
#include <map>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/screens.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace tables_ui {

// addRoom refuses a hall beyond this count.
constexpr int kMaxHalls = 40;
// addOne and addMany refuse any table that would take one hall past this count.
constexpr int kMaxTables = 300;
// addMany caps the typed count to this, so "250" adds 100 tables.
constexpr int kMaxAtOnce = 100;

// The look of the hall card's Add buttons; the disabled colours show while syncButtons keeps a
// button off.
ButtonStyle tablesTonal() {
    ButtonStyle s;
    s.background = &AppColors::teal50;
    s.foreground = &AppColors::teal800;
    s.disabledBackground = &AppColors::lineSoft;
    s.disabledForeground = &AppColors::muted;
    s.minimumSize = {0, 40};
    return s;
}

TextStyle tablesMuted(double px = 13) { return TextStyle{px, 400, 0, 1.35, &AppColors::muted}; }

// Lower-cased so the duplicate checks of halls and tables treat "VIP 1" and "vip 1" as the same
// name.
QString hallLowerName(const Json& map) { return asStr(map.value("name", Json())).toLower(); }

// The switch with its heading and line, shared by the settings card and the page.
QWidget* tablesSwitchRow(KitSwitch** out) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitText(QStringLiteral("Use tables in sales"), TextStyle{14.5, 700}));
    auto* line = new KitText(QStringLiteral("New Sale offers a table for the bill. It prints on the order slip and the "
                                            "receipt. Choosing one is optional."),
                             tablesMuted(12.5));
    texts->addWidget(line);
    h->addLayout(texts, 1);
    auto* sw = new KitSwitch;
    sw->setObjectName(QStringLiteral("tablesSwitch"));
    h->addWidget(sw, 0, Qt::AlignVCenter);
    *out = sw;
    return row;
}

}  // namespace tables_ui

using namespace tables_ui;

// ---------------------------------------------------------------- saving

_TablesSaves& _TablesSaves::instance() {
    // Made once on the heap and never deleted, so the save queue outlives every card and page that
    // uses it.
    static _TablesSaves* saves = new _TablesSaves;
    return *saves;
}

// While any save is still queued or running, the list of the newest save; otherwise the list the
// session holds.
const Json& currentHalls() {
    const auto& newest = _TablesSaves::instance().newest;
    return newest ? *newest->second : Session::instance().rooms();
}

// The switch value of the newest unfinished save, else the session's.
bool currentTablesOn() {
    const auto& newest = _TablesSaves::instance().newest;
    return newest ? newest->first : Session::instance().tablesOn();
}

QCoro::Task<bool> saveTables(QPointer<QWidget> context, bool on, Json halls) {
    _TablesSaves& q = _TablesSaves::instance();
    // issued counts saves asked for and served the last one finished; ticket is this save's place
    // in line. Two quick saves get tickets 1 and 2, and the second waits until served reads 1.
    const quint64 ticket = ++q.issued;
    const QString text = QString::fromStdString(_hallsText(halls));
    auto shared = std::make_shared<const Json>(std::move(halls));
    // Set before waiting, so the card and page show this list at once; a later call overwrites it
    // with its own.
    q.newest = std::make_pair(on, shared);
    // One save at a time, in order: a later edit was worked out from this one's list.
    while (q.served + 1 != ticket) co_await qCoro(&q, &_TablesSaves::servedOne);
    Session::Settings map;
    map.insert(QStringLiteral("tables_on"), on ? QStringLiteral("1") : QStringLiteral("0"));
    map.insert(QStringLiteral("rooms_json"), text);
    // The session gets this save's text and the same shared list before the shop save is sent.
    Session::instance().knowRooms(text, std::move(shared));
    bool ok = true;
    try {
        co_await Session::instance().saveShop(std::move(map));
    } catch (...) {
        // Any exception from the shop save counts as a failure; the save still gives up its turn
        // below.
        ok = false;
    }
    q.served = ticket;
    // Only the last save issued clears newest: with tickets 1 and 2 out, finishing 1 leaves served
    // at 1 and issued at 2, so save 2's list stays current.
    if (q.served == q.issued) q.newest.reset();
    // Wakes the saves waiting their turn and tells the card and page to show the settings again.
    Q_EMIT q.servedOne();
    // The toast needs the widget that asked, so it is skipped once that widget is gone.
    if (!ok && context) showToast(context, QStringLiteral("Could not save. Please try again."), {.error = true});
    co_return ok;
}

// Writes the halls as a JSON array text, reusing the text of any hall equal to the one written
// last time; anything not an array is dumped as it is.
std::string _hallsText(const Json& halls) {
    if (!halls.is_array()) return halls.dump();
    // The text of each hall as last written, by the hall's id.
    static std::map<std::string, std::pair<Json, std::string>> written;
    // Becomes the cache at the end, so halls that left the list drop out of it.
    std::map<std::string, std::pair<Json, std::string>> kept;
    std::string out = "[";
    for (const Json& hall : halls) {
        if (out.size() > 1) out += ',';
        const Json* id = hall.is_object() && hall.contains("id") ? &hall["id"] : nullptr;
        // A hall with no string id is written afresh every time and never cached.
        if (!id || !id->is_string()) {
            out += hall.dump();
            continue;
        }
        const std::string key = id->get<std::string>();
        auto it = written.find(key);
        // The whole hall is compared, so a change to its name or any table writes it again.
        if (it == written.end() || it->second.first != hall) {
            std::string text = hall.dump();
            out += text;
            kept.insert_or_assign(key, std::make_pair(hall, std::move(text)));
        } else {
            out += it->second.second;
            kept.insert_or_assign(key, std::move(it->second));
        }
    }
    out += ']';
    written = std::move(kept);
    return out;
}

// Twelve lowercase hex characters from the system generator; nothing checks them against ids
// already in use.
QString _newId() {
    static const char digits[] = "0123456789abcdef";
    QString id;
    id.reserve(12);
    for (int i = 0; i < 12; ++i) id.append(QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]));
    return id;
}

// A copy of the hall's tables with every non-object entry left out; a hall with no "tables" array
// gives an empty array, so each edit built from this saves only object tables.
Json _tablesOf(const Json& hall) {
    Json out = Json::array();
    if (!hall.is_object() || !hall.contains("tables") || !hall["tables"].is_array()) return out;
    for (const Json& t : hall["tables"])
        if (t.is_object()) out.push_back(t);
    return out;
}

// "  VIP   1 " becomes "VIP 1": trimmed, each run of spaces made one.
QString _tidyName(const QString& text) {
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return text.trimmed().replace(runs, QStringLiteral(" "));
}

// ---------------------------------------------------------------- the chips

namespace tables_ui {
// Chip height and the gap between chips and rows, shared by layoutFor, closeRect and the painting.
constexpr int kTableChipH = 40;
constexpr int kTableChipGap = 8;
QFont tableChipFont() { return uiFont(13.5, 700); }

// The chips' two icons, drawn once per colour and pixel ratio.
QPixmap chipIcon(const QString& icon, int px, const QColor& color, qreal ratio) {
    // The key holds icon, size, colour and ratio; past 64 entries the whole cache is cleared
    // rather than trimmed.
    static QHash<QString, QPixmap> drawn;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(icon).arg(px).arg(color.rgba()).arg(ratio);
    auto it = drawn.constFind(key);
    if (it != drawn.cend()) return *it;
    if (drawn.size() > 64) drawn.clear();
    // Sized in device pixels and drawn in logical ones, so icons stay sharp on high-density
    // screens.
    QPixmap pixmap(QSize(px, px) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintIcon(painter, QRectF(0, 0, px, px), icon, px, color);
    }
    drawn.insert(key, pixmap);
    return pixmap;
}
}  // namespace tables_ui

_TableChips::_TableChips(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height follows width, so the hall card gives the chips as many rows as the current width
    // needs.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void _TableChips::setTables(const Json& tables) {
    m_names.clear();
    m_widths.clear();
    m_texts.clear();
    for (const Json& t : tables) m_names.append(asStr(t.value("name", Json())));
    // Halls repeat the same names (1, 2, 3...): each name is measured once per font.
    static QString measuredFont;
    static QHash<QString, int> measured;
    const QFont font = tableChipFont();
    // A new font, for example after a look change, makes the cached widths wrong, so the cache
    // starts over.
    if (font.key() != measuredFont) {
        measured.clear();
        measuredFont = font.key();
    }
    const QFontMetrics fm(font);
    for (const QString& name : m_names) {
        auto it = measured.constFind(name);
        if (it == measured.cend()) it = measured.insert(name, fm.horizontalAdvance(name));
        // Left pad 10, chair 18, gap 6, the name, gap 4, close box 24, right pad 6: a name 20 px
        // wide gives a chip of 88.
        m_widths.append(10 + 18 + 6 + *it + 4 + 24 + 6);
    }
    // After a new list an old hover index may point at another chip.
    m_hover = -1;
    // Worked out now, so painting and clicks match the new list before any resize.
    m_rects = layoutFor(width());
    updateGeometry();
    update();
}

// An index outside the list gives 0.
int _TableChips::chipWidth(int i) const { return m_widths.value(i); }

QList<QRect> _TableChips::layoutFor(int width) const {
    QList<QRect> out;
    out.reserve(m_widths.size());
    int x = 0, y = 0;
    for (int i = 0; i < m_widths.size(); ++i) {
        // A chip is never wider than the row, but the limit never drops below 60: at width 200 a
        // 250 chip becomes 200, at width 40 it becomes 60.
        const int w = std::min(m_widths[i], std::max(width, 60));
        // Only a chip that is not first on its row wraps, so an over-wide chip still gets a row.
        // At width 200, chips of 88 sit at x 0 and 96, and the third (192 + 88 > 200) goes to y
        // 48.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kTableChipH + kTableChipGap;
        }
        out.append(QRect(x, y, w, kTableChipH));
        x += w + kTableChipGap;
    }
    return out;
}

int _TableChips::heightForWidth(int width) const {
    if (m_names.isEmpty()) return 0;
    // QRect's bottom is inclusive, hence the + 1; no tables means no height.
    return layoutFor(width).last().bottom() + 1;
}

// Before the widget has a width, the rows are worked out for 300 px.
QSize _TableChips::sizeHint() const { return {300, heightForWidth(width() > 0 ? width() : 300)}; }

void _TableChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_rects = layoutFor(width());
}

QRect _TableChips::closeRect(int i) const {
    if (i < 0 || i >= m_rects.size()) return {};
    const QRect r = m_rects[i];
    // A 24 px box 6 px in from the chip's right edge and centred in its 40 px height, so 8 px from
    // the top; + 1 because QRect's right is inclusive.
    return QRect(r.right() - 6 - 24 + 1, r.top() + (kTableChipH - 24) / 2, 24, 24);
}

QString _TableChips::tooltipAt(int i) const {
    return kasro::tr(QStringLiteral("Remove table {name}"), Json{{"name", nameAt(i)}});
}

// Only the close boxes react; a point on a chip's body or between chips gives -1.
int _TableChips::hitClose(const QPoint& pos) const {
    for (int i = 0; i < m_rects.size(); ++i)
        if (closeRect(i).contains(pos)) return i;
    return -1;
}

void _TableChips::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = tableChipFont();
    const QFontMetrics fm(font);
    p.setFont(font);
    // The icons are fetched for this screen's ratio from the chipIcon cache.
    const qreal ratio = devicePixelRatioF();
    const QPixmap chair = chipIcon(QStringLiteral("chair"), 18, AppColors::teal700(), ratio);
    const QPixmap close = chipIcon(QStringLiteral("close"), 16, AppColors::muted(), ratio);
    const QRect dirty = event->rect();
    // setTables clears the laid-out texts, so they are sized again here at the first paint.
    if (m_texts.size() != m_names.size()) m_texts = QList<QStaticText>(m_names.size());
    for (int i = 0; i < m_rects.size(); ++i) {
        const QRect r = m_rects[i];
        // Chips outside the part being repainted are skipped.
        if (!r.intersects(dirty)) continue;
        QPainterPath path;
        // The half-pixel inset puts the 1 px border on pixel centres.
        path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(path);
        p.drawPixmap(QPointF(r.left() + 10, r.top() + 11), chair);
        p.setPen(AppColors::ink());
        // A hall shows many chips: each name is laid out once and then only drawn.
        const QRect text(r.left() + 34, r.top(), r.width() - 34 - 30, r.height());
        // Only a chip layoutFor made narrower than its measured width gets an elided name.
        const QString shown =
            m_widths.value(i) <= r.width() ? m_names[i] : fm.elidedText(m_names[i], Qt::ElideRight, text.width());
        QStaticText& st = m_texts[i];
        if (st.text() != shown) {
            st.setText(shown);
            st.setTextFormat(Qt::PlainText);
            st.prepare(QTransform(), font);
        }
        p.drawStaticText(QPointF(text.left(), text.top() + (text.height() - fm.height()) / 2.0), st);
        const QRect box = closeRect(i);
        // The hovered close box gets a soft circle behind its icon.
        if (i == m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::lineSoft());
            p.drawEllipse(box);
        }
        p.drawPixmap(QPointF(box.left() + (box.width() - 16) / 2.0, box.top() + (box.height() - 16) / 2.0), close);
    }
}

void _TableChips::mousePressEvent(QMouseEvent* event) {
    const int i = hitClose(event->position().toPoint());
    // A press on a close box removes the table at once, with no question asked.
    if (i >= 0 && onRemove) onRemove(i);
}

void _TableChips::mouseMoveEvent(QMouseEvent* event) {
    const int i = hitClose(event->position().toPoint());
    // Cursor and repaint change only when the hovered box changes.
    if (i != m_hover) {
        m_hover = i;
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void _TableChips::leaveEvent(QEvent* event) {
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

bool _TableChips::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = hitClose(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), tooltipAt(i), this, closeRect(i));
        else
            QToolTip::hideText();
        // Handled either way, so no tip shows over a chip's body.
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- the hall card

_RoomCard::_RoomCard(Json hall, QStringList otherNames, std::function<void(Json)> change, std::function<void()> remove,
                     QWidget* parent)
    : QWidget(parent),
      m_hall(std::move(hall)),
      m_others(std::move(otherNames)),
      m_change(std::move(change)),
      m_remove(std::move(remove)) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new IconBadge(QStringLiteral("meeting_room"), Tone::ok, 40), 0, Qt::AlignVCenter);
    auto* nameField = new FormField(QStringLiteral("Hall or room name"));
    m_name = nameField->lineEdit();
    // Hall names are cut at 40 characters as typed.
    m_name->setMaxLength(40);
    m_name->setText(asStr(m_hall.value("name", Json())));
    top->addWidget(nameField, 1);
    m_bin = new KitButton(QString(), QStringLiteral("delete_outline"), textButtonStyle(this));
    m_bin->setToolTip(kasro::tr(QStringLiteral("Remove hall")));
    {
        ButtonStyle s = textButtonStyle(this);
        s.foreground = &AppColors::danger;
        s.paddingH = 8;
        m_bin->setButtonStyle(s);
    }
    // The page's remove callback asks first when the hall has tables.
    m_bin->setOnPressed([this] {
        if (m_remove) m_remove();
    });
    top->addWidget(m_bin, 0, Qt::AlignVCenter);
    col->addLayout(top);

    m_chips = new _TableChips;
    m_chips->onRemove = [this](int i) { removeTable(i); };
    col->addWidget(m_chips);
    m_noTables = new KitText(QStringLiteral("No tables yet. Add them below."), tablesMuted());
    col->addWidget(m_noTables);
    col->addWidget(hairline(&AppColors::lineSoft));

    // Builds a labelled field with an Add button beside it and hands both back through the
    // pointers.
    auto makeAdder = [](const QString& label, const QString& hint, bool translatedHint, FormField** field,
                        KitButton** button) {
        auto* box = new QWidget;
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        *field = new FormField(label);
        (*field)->setHint(hint, translatedHint);
        h->addWidget(*field, 1);
        *button = new KitButton(QStringLiteral("Add"), QStringLiteral("add"), tablesTonal());
        h->addWidget(*button, 0, Qt::AlignBottom);
        return box;
    };
    m_manyBox = makeAdder(QStringLiteral("Number of tables"), QStringLiteral("10"), false, &m_count, &m_addMany);
    // The count field takes digits only.
    FormField::filterInput(m_count->lineEdit(), QStringLiteral("[0-9]"), 3);
    m_oneBox = makeAdder(QStringLiteral("Add one by name"), QStringLiteral("VIP 1"), false, &m_oneName, &m_addOne);
    // Table names are cut at 20 characters as typed.
    m_oneName->lineEdit()->setMaxLength(20);
    m_addMany->setOnPressed([this] { addMany(); });
    m_addOne->setOnPressed([this] { addOne(); });
    // Both Add buttons follow what is typed, through syncButtons.
    connect(m_count->lineEdit(), &QLineEdit::textChanged, this, [this] { syncButtons(); });
    connect(m_oneName->lineEdit(), &QLineEdit::textChanged, this, [this] { syncButtons(); });
    // Enter in either field does what its Add button does.
    connect(m_count->lineEdit(), &QLineEdit::returnPressed, this, [this] { addMany(); });
    connect(m_oneName->lineEdit(), &QLineEdit::returnPressed, this, [this] { addOne(); });
    // Enter and leaving the field both end the typing of a name.
    connect(m_name, &QLineEdit::editingFinished, this, [this] { rename(); });

    // Left empty here; syncLayout fills it and sets its direction.
    m_addRows = new QHBoxLayout;
    m_addRows->setSpacing(12);
    col->addLayout(m_addRows);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner));

    // Fills the chips and buttons; the empty row layout makes syncLayout place the adders on this
    // first call.
    setHall(m_hall, m_others);
    syncLayout();
}

QString _RoomCard::id() const { return asStr(m_hall.value("id", Json())); }

// Called by the page when its list changes; the card keeps the hall and the other halls' names for
// later checks.
void _RoomCard::setHall(Json hall, QStringList otherNames) {
    m_hall = std::move(hall);
    m_others = std::move(otherNames);
    const QString name = asStr(m_hall.value("name", Json()));
    // A name being typed is not overwritten when a save elsewhere rebuilds the page.
    if (!m_name->hasFocus() && m_name->text() != name) m_name->setText(name);
    const Json tables = _tablesOf(m_hall);
    m_chips->setTables(tables);
    m_chips->setVisible(!tables.empty());
    m_noTables->setVisible(tables.empty());
    syncButtons();
}

// Add many is on only for a whole number of 1 or more; Add one for any name that is not blank.
void _RoomCard::syncButtons() {
    bool isNumber = false;
    const qint64 n = m_count->lineEdit()->text().trimmed().toLongLong(&isNumber);
    m_addMany->setEnabled(isNumber && n >= 1);
    m_addOne->setEnabled(!m_oneName->lineEdit()->text().trimmed().isEmpty());
}

void _RoomCard::syncLayout() {
    const bool wide = isWideLayout(this);
    // Nothing to do unless the width class changed, except on the first call.
    if (wide == m_wide && m_addRows->count() > 0) return;
    m_wide = wide;
    // The adders are taken out and put back so they follow the new direction.
    m_addRows->removeWidget(m_manyBox);
    m_addRows->removeWidget(m_oneBox);
    m_addRows->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_addRows->addWidget(m_manyBox, 1);
    m_addRows->addWidget(m_oneBox, 1);
}

bool _RoomCard::event(QEvent* event) {
    // Resizing and showing are when the width class can have changed.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) syncLayout();
    return QWidget::event(event);
}

void _RoomCard::rename() {
    const QString name = asStr(m_hall.value("name", Json()));
    const QString typed = _tidyName(m_name->text());
    // A blank or unchanged name puts the saved name back, tidying what was typed away.
    if (typed.isEmpty() || typed == name) {
        m_name->setText(name);
        return;
    }
    // m_others holds the other halls' names in lower case, so the typed name is compared in lower
    // case too.
    if (m_others.contains(typed.toLower())) {
        showToast(this, QStringLiteral("Another hall has this name."), {.error = true});
        m_name->setText(name);
        return;
    }
    Json next = m_hall;
    next["name"] = typed;
    // Rebuilt through _tablesOf, so a table entry that is not an object is dropped from this save.
    next["tables"] = _tablesOf(m_hall);
    // The field keeps the tidied name while the save runs.
    m_name->setText(typed);
    m_change(next);
}

void _RoomCard::addOne() {
    const QString typed = _tidyName(m_oneName->lineEdit()->text());
    if (typed.isEmpty()) return;
    Json tables = _tablesOf(m_hall);
    for (const Json& t : tables) {
        // Duplicates are checked within this hall only, ignoring case.
        if (hallLowerName(t) == typed.toLower()) {
            showToast(this, kasro::tr(QStringLiteral("Table {name} is already in this hall."), Json{{"name", typed}}),
                      {.error = true});
            return;
        }
    }
    if (tables.size() >= size_t(kMaxTables)) {
        showToast(this, QStringLiteral("A hall takes up to 300 tables"), {.error = true});
        return;
    }
    // A new id, so the table can be told apart from others of the same name elsewhere.
    tables.push_back(Json{{"id", _newId()}, {"name", typed}});
    Json next = m_hall;
    next["tables"] = std::move(tables);
    // Cleared only on success; a refused name stays in the field to be corrected.
    m_oneName->lineEdit()->clear();
    m_change(next);
}

void _RoomCard::addMany() {
    bool isNumber = false;
    qint64 wanted = m_count->lineEdit()->text().trimmed().toLongLong(&isNumber);
    // A count that does not read as a number adds nothing.
    if (!isNumber) wanted = 0;
    wanted = std::min<qint64>(wanted, kMaxAtOnce);
    if (wanted < 1) return;
    Json tables = _tablesOf(m_hall);
    // The whole batch is refused, not cut: with 295 tables, asking for 10 adds none.
    if (qint64(tables.size()) + wanted > kMaxTables) {
        showToast(this, QStringLiteral("A hall takes up to 300 tables"), {.error = true});
        return;
    }
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    // Numbers go on from the highest digits-only name: with "1", "2", "5" and "3a", asking for 3
    // adds "6", "7" and "8".
    qint64 top = 0;
    QSet<QString> taken;
    for (const Json& t : tables) {
        const QString name = hallLowerName(t);
        taken.insert(name);
        // A digits-only name too long to read as a number does not count towards the highest.
        if (!digitsOnly.match(name).hasMatch()) continue;
        bool ok = false;
        const qint64 n = name.toLongLong(&ok);
        if (ok) top = std::max(top, n);
    }
    qint64 n = top;
    for (qint64 made = 0; made < wanted;) {
        ++n;
        const QString name = QString::number(n);
        // A number whose name the hall already holds is passed over and does not count towards the
        // batch.
        if (taken.contains(name)) continue;
        tables.push_back(Json{{"id", _newId()}, {"name", name}});
        ++made;
    }
    Json next = m_hall;
    next["tables"] = std::move(tables);
    m_count->lineEdit()->clear();
    m_change(next);
}

void _RoomCard::removeTable(int index) {
    const Json tables = _tablesOf(m_hall);
    // index is a chip's place, which matches the order _tablesOf gives.
    if (index < 0 || index >= int(tables.size())) return;
    const QString gone = asStr(tables[size_t(index)].value("id", Json()));
    Json kept = Json::array();
    // Filters by id rather than by place, so every entry sharing that table's id goes.
    for (const Json& t : tables)
        if (asStr(t.value("id", Json())) != gone) kept.push_back(t);
    Json next = m_hall;
    next["tables"] = std::move(kept);
    m_change(next);
}

// ---------------------------------------------------------------- the settings card

namespace tables_ui {
// A save nobody waits for; its failure shows as the save's toast.
QCoro::Task<> saveQuietly(QPointer<QWidget> context, bool on, Json halls) {
    auto save = saveTables(context, on, std::move(halls));
    co_await std::move(save);
}

// Counts only object entries of halls that have a "tables" array.
qint64 hallsTableCount(const Json& halls) {
    qint64 n = 0;
    for (const Json& h : halls) {
        if (!h.is_object() || !h.contains("tables") || !h["tables"].is_array()) continue;
        for (const Json& t : h["tables"]) n += t.is_object() ? 1 : 0;
    }
    return n;
}
}  // namespace tables_ui

_TablesCard::_TablesCard(QWidget* parent) : QWidget(parent) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new IconBadge(QStringLiteral("table_restaurant"), Tone::ok, 40));
    head->addWidget(new KitText(QStringLiteral("For restaurants and cafes: put a bill on a table"), tablesMuted()), 1);
    col->addLayout(head);
    col->addWidget(tablesSwitchRow(&m_switch));
    m_manageRow = new QWidget;
    auto* row = new QHBoxLayout(m_manageRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_manage = new KitButton(QStringLiteral("Manage halls and tables"), QStringLiteral("table_restaurant"),
                             [](const QWidget* w) { return outlinedButtonStyle(w); });
    // A page-opening callback set by the owner wins; otherwise the tables screen is started by
    // name.
    m_manage->setOnPressed([this] {
        if (openPage) {
            openPage(this);
            return;
        }
        startScreen(this, QStringLiteral("settings.tables"));
    });
    row->addWidget(m_manage);
    m_count = new KitText(QString(), tablesMuted());
    row->addWidget(m_count, 1);
    col->addWidget(m_manageRow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner));

    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        // The switch shows the saved value until the save is done.
        const bool on = !currentTablesOn();
        m_switch->setChecked(currentTablesOn());
        startDetached(flip(on));
    });
    // The card also refreshes on session changes and look changes.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    // A save that failed changes no setting: the card shows the saved values again.
    connect(&_TablesSaves::instance(), &_TablesSaves::servedOne, this, [this] { sync(); });
    onLookChanged(this, [this] { sync(); });
    sync();
}

void _TablesCard::sync() {
    const bool on = currentTablesOn();
    m_switch->setChecked(on);
    // Managing halls is offered only while tables are on.
    m_manageRow->setVisible(on);
    const Json& halls = currentHalls();
    const qint64 hallCount = qint64(halls.size());
    const qint64 tableCount = hallsTableCount(halls);
    // The wording is chosen by whether each count is 1; the numbers are filled in from the map.
    m_count->setText(hallCount == 1    ? (tableCount == 1 ? QStringLiteral("1 hall, 1 table")
                                                          : QStringLiteral("1 hall, {tables} tables"))
                     : tableCount == 1 ? QStringLiteral("{halls} halls, 1 table")
                                       : QStringLiteral("{halls} halls, {tables} tables"),
                     Json{{"halls", hallCount}, {"tables", tableCount}});
}

QCoro::Task<> _TablesCard::flip(bool on) {
    // The save can outlive the card, so it is checked before touching it.
    QPointer<_TablesCard> self(this);
    auto save = saveTables(QPointer<QWidget>(this), on, currentHalls());
    const bool ok = co_await std::move(save);
    if (!self) co_return;
    sync();
    // Only success says so here; a failure has already shown saveTables' toast.
    if (ok) showToast(this, QStringLiteral("Saved"));
}

// ---------------------------------------------------------------- the page

TablesScreen::TablesScreen(QWidget* parent) : PageFrame(QStringLiteral("Rooms and tables"), parent) {
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(12);
    // Shown in the page head on wide screens; m_narrowAdd does the same on narrow ones.
    m_wideAdd = new WebButton(QStringLiteral("Add hall or room"), QStringLiteral("add"), [this] { addRoom(); });
    m_head =
        new PageHead(QStringLiteral("Rooms and tables"), QStringLiteral("Your halls or rooms and the tables in each"),
                     {m_wideAdd}, QMargins(0, 0, 0, 4));
    col->addWidget(m_head);

    auto* switchCard = new AppCard(tablesSwitchRow(&m_switch));
    col->addWidget(switchCard);
    // Same as the settings card: the target is the opposite of the current value, and the hall
    // list goes along unchanged.
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        const bool on = !currentTablesOn();
        m_switch->setChecked(currentTablesOn());
        put(currentHalls(), on);
    });

    m_narrowAdd = new KitButton(QStringLiteral("Add hall or room"), QStringLiteral("add"),
                                [](const QWidget* w) { return filledButtonStyle(w); });
    m_narrowAdd->setOnPressed([this] { addRoom(); });
    col->addWidget(m_narrowAdd);

    m_empty = new AppCard(new EmptyState(QStringLiteral("meeting_room"), QStringLiteral("No hall or room yet"),
                                         QStringLiteral("Add your first hall, then its tables.")));
    col->addWidget(m_empty);

    m_columns = new QWidget;
    auto* cols = new QHBoxLayout(m_columns);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(12);
    m_leftColumn = new QWidget;
    m_rightColumn = new QWidget;
    m_left = new QVBoxLayout(m_leftColumn);
    m_right = new QVBoxLayout(m_rightColumn);
    // The two columns share the width equally; each ends with a stretch that placeCards keeps
    // last.
    for (QVBoxLayout* c : {m_left, m_right}) {
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(12);
        // Each column keeps its cards at their own height, top-aligned.
        c->addStretch(1);
        cols->addWidget(c->parentWidget(), 1);
    }
    col->addWidget(m_columns);
    col->addStretch(1);
    m_scroll->setWidget(content);

    // Session changes and finished saves both rebuild the page from the current list.
    connect(&Session::instance(), &Session::changed, this, [this] { rebuild(); });
    // A save that failed changes no setting: the page shows the saved list again.
    connect(&_TablesSaves::instance(), &_TablesSaves::servedOne, this, [this] { rebuild(); });
    // Set before the first rebuild so resizeEvent only reacts to a later change.
    m_wide = isWideLayout(this);
    retranslate();
    rebuild();
}

// The page holds no text of its own to retranslate.
void TablesScreen::retranslate() {}

void TablesScreen::sync() { rebuild(); }

// Cards are rebuilt only when the width class changes, not on every resize.
void TablesScreen::resizeEvent(QResizeEvent* event) {
    PageFrame::resizeEvent(event);
    const bool wide = isWideLayout(this);
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

// In hall order, leaving out any card already deleted.
QList<_RoomCard*> TablesScreen::cards() const {
    QList<_RoomCard*> out;
    for (const QString& id : m_order)
        if (_RoomCard* c = m_cards.value(id)) out.append(c);
    return out;
}

// The first card whose hall name matches exactly, case included; none gives null.
_RoomCard* TablesScreen::card(const QString& hallName) const {
    for (_RoomCard* c : cards())
        if (asStr(c->hall().value("name", Json())) == hallName) return c;
    return nullptr;
}

void TablesScreen::rebuild() {
    m_wide = isWideLayout(this);
    // Narrow pages use the frame's bar and the lone Add button; wide ones use the page head.
    bar()->setVisible(!m_wide);
    m_head->setVisible(m_wide);
    m_narrowAdd->setVisible(!m_wide);
    m_switch->setChecked(currentTablesOn());
    const Json& halls = currentHalls();
    m_empty->setVisible(halls.empty());
    m_columns->setVisible(!halls.empty());

    QStringList order;
    QMap<QString, QPointer<_RoomCard>> kept;
    for (const Json& hall : halls) {
        const QString id = asStr(hall.value("id", Json()));
        QStringList others;
        // Every hall with another id, lower-cased, for the card's duplicate check on rename.
        for (const Json& h : halls)
            if (asStr(h.value("id", Json())) != id) others.append(hallLowerName(h));
        _RoomCard* card = m_cards.value(id);
        if (card) {
            // Only a hall that changed is laid out again: a page of 40 full halls stays quick.
            if (card->hall() != hall || card->others() != others) card->setHall(hall, others);
        } else {
            // The callbacks hold the hall's id rather than its data, so they look the hall up in
            // the list current when they run.
            card = new _RoomCard(
                hall, others,
                [this, id](Json next) {
                    Json list = currentHalls();
                    for (Json& h : list)
                        if (asStr(h.value("id", Json())) == id) h = std::move(next);
                    // If the hall left the list meanwhile, nothing matches and the list is saved
                    // as it is.
                    put(std::move(list));
                },
                [this, id] {
                    // The removal may save at once, which replaces the list being read: copy the hall first.
                    std::optional<Json> hall;
                    for (const Json& h : currentHalls())
                        if (!hall && asStr(h.value("id", Json())) == id) hall = h;
                    if (hall) startDetached(removeRoom(std::move(*hall)));
                });
        }
        kept.insert(id, card);
        order.append(id);
    }
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (it.value() && !kept.contains(it.key())) it.value()->deleteLater();
    // Cards are placed again only when the hall order or the width class changed.
    const bool moved = order != m_order || m_placedWide != m_wide;
    m_cards = kept;
    m_order = order;
    if (moved) placeCards();
}

void TablesScreen::placeCards() {
    m_placedWide = m_wide;
    // Narrow: one column over the whole width.
    m_rightColumn->setVisible(m_wide);
    const QList<_RoomCard*> list = cards();
    for (_RoomCard* c : list) {
        m_left->removeWidget(c);
        m_right->removeWidget(c);
    }
    for (int i = 0; i < list.size(); ++i) {
        // Wide: halls alternate, even places left and odd right; three halls go left, right, left.
        QVBoxLayout* target = (m_wide && i % 2 == 1) ? m_right : m_left;
        // Inserted before each column's stretch, which stays last.
        target->insertWidget(target->count() - 1, list[i]);
        // A card new to a visible column needs show() to appear.
        list[i]->show();
    }
}

void TablesScreen::put(Json halls, std::optional<bool> on) {
    // Without a switch value the current one is kept.
    startDetached(saveQuietly(QPointer<QWidget>(this), on.value_or(currentTablesOn()), std::move(halls)));
    // The page shows the newest list at once; the save's notice rebuilds it again.
    rebuild();
}

void TablesScreen::addRoom() {
    Json halls = currentHalls();
    if (halls.size() >= size_t(kMaxHalls)) {
        showToast(this, QStringLiteral("Up to 40 halls"), {.error = true});
        return;
    }
    // The default name is the translated word plus a number: with "Hall 1" and "Hall 3", n starts
    // at 3, finds it taken and gives "Hall 4".
    const QString base = kasro::tr(QStringLiteral("Hall"));
    QSet<QString> names;
    for (const Json& h : halls) names.insert(hallLowerName(h));
    qint64 n = qint64(halls.size()) + 1;
    const auto nameOf = [&base](qint64 k) { return QString(base + QLatin1Char(' ') + QString::number(k)); };
    while (names.contains(nameOf(n).toLower())) ++n;
    halls.push_back(Json{{"id", _newId()}, {"name", nameOf(n)}, {"tables", Json::array()}});
    put(std::move(halls));
}

QCoro::Task<> TablesScreen::removeRoom(Json hall) {
    QPointer<TablesScreen> self(this);
    const qint64 n = qint64(_tablesOf(hall).size());
    const QString id = asStr(hall.value("id", Json()));
    // A hall without tables is removed at once; one with tables is confirmed first.
    if (n > 0) {
        const QString name = asStr(hall.value("name", Json()));
        auto ask = confirmDialog(this, kasro::tr(QStringLiteral("Remove {name}?"), Json{{"name", name}}),
                                 n == 1 ? kasro::tr(QStringLiteral("Its 1 table is removed too. Sales already "
                                                                   "made keep their table."))
                                        : kasro::tr(QStringLiteral("Its {n} tables are removed too. Sales already "
                                                                   "made keep their table."),
                                                    Json{{"n", n}}),
                                 QStringLiteral("Remove"), {.danger = true});
        const bool go = co_await std::move(ask);
        // The page can be gone, or the answer no, once the dialog returns.
        if (!self || !go) co_return;
    }
    Json kept = Json::array();
    // Filtered from the list current after the dialog, so edits saved meanwhile are kept.
    for (const Json& h : currentHalls())
        if (asStr(h.value("id", Json())) != id) kept.push_back(h);
    put(std::move(kept));
}

}  // namespace kasro
