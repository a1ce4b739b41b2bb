/*
 * Loads expired and expiring stock batches, sorts them into four bands by days left, and shows one
 * card per band above a paged list with band headings. The LiveView runs _load, which starts three
 * reads together and records the store's alert days. It then builds a Loaded on a worker thread
 * through loadOf, which filters the rows, joins them and groups them. apply swaps in the new load
 * and sets the pager count before sync refreshes the texts and cards. The pager's painter and tap
 * lambdas reach the rows through grouped().rows into batches(), guarded by a QPointer. Every
 * search edit starts a reload.
 */
#include "screens/stock/near_expiry_screen.h"

#include <QBoxLayout>
#include <QCoroFuture>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/release_off_thread.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/store.h"
#include "screens/common/batch_actions.h"
#include "screens/screens.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/paged.h"
#include "widgets/pull_refresh.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

// Default Json handed to value() as the fallback for a missing key; asBool, asInt and asDouble
// then read that fallback instead of a field.
const Json kNoNear;

// The fixed colours of the cards: amber counts, light red borders of urgent groups.
QColor fixedAmber() { return AppColors::palette().dark ? QColor(0xFFE0A020u) : QColor(0xFFB77D00u); }
QColor fixedRedLine() { return AppColors::palette().dark ? QColor(0xFF6E2F2Cu) : QColor(0xFFF3B4AEu); }

// Height reserved above a row that opens a group; the heading text itself is drawn in the top
// kHeadingH - 6 = 20 px of it.
constexpr int kHeadingH = 26;

// The answer's records, in place: anything else becomes an empty list or is dropped, as asList would.
void keepMaps(Json& answer) {
    // A non-array answer becomes an empty array so that get_ref below, and the one in loadOf,
    // always meet an array.
    if (!answer.is_array()) {
        answer = Json::array();
        return;
    }
    // Erase-remove keeps the surviving records in their order, which group() relies on to keep
    // load order within each band.
    auto& rows = answer.get_ref<Json::array_t&>();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Json& b) { return !b.is_object(); }), rows.end());
}

// One shared empty load, built once, so that m_loaded is never null: the constructor starts with
// it and apply falls back to it when handed null.
const NearExpiryScreen::SharedLoad& noLoad() {
    static const NearExpiryScreen::SharedLoad none = std::make_shared<const NearExpiryScreen::Loaded>();
    return none;
}

}  // namespace

// ---- the group card

_GroupCard::_GroupCard(QWidget* parent) : QWidget(parent) {
    // Matches the 150 px width that sizeHint reports; only the height varies.
    setFixedWidth(150);
    onThemeChanged(this, [this] { update(); });
}

// updateGeometry is needed because the hinted height depends on whether a worth line is present
// (96 with it, 76 without).
void _GroupCard::set(const QString& label, int count, bool urgentGroup, std::optional<QString> worth) {
    m_label = label;
    m_count = count;
    m_urgent = urgentGroup;
    m_worth = std::move(worth);
    updateGeometry();
    update();
}

QColor _GroupCard::countColor() const {
    // An empty band's count is drawn in plain ink even for an urgent band, so a 0 never looks like
    // an alarm; 3 expired would be drawn in the danger colour.
    if (m_count == 0) return AppColors::ink();
    return m_urgent ? AppColors::danger() : fixedAmber();
}

// The red tint and the red border below apply only to urgent bands that actually hold batches.
QColor _GroupCard::background() const { return m_urgent && m_count > 0 ? AppColors::red100() : AppColors::panel(); }

QColor _GroupCard::border() const { return m_urgent && m_count > 0 ? fixedRedLine() : AppColors::line(); }

QSize _GroupCard::sizeHint() const { return {150, m_worth ? 96 : 76}; }

void _GroupCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1 px stroke on pixel centres so the rounded border is not
    // clipped at the widget's edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, background());
    p.setPen(QPen(border(), 1));
    p.drawPath(path);
    // The padding fits the hinted heights: without worth, 10 + 20 + 32 + 10 = 72 of 76; with
    // worth, 10 + 54 + 18 + 10 = 92 of 96.
    const QRect inner = rect().adjusted(12, 10, -12, -10);
    p.setFont(uiFont(12));
    p.setPen(AppColors::muted());
    // The label is stored untranslated and translated here at paint time.
    const QString label = kasro::tr(m_label);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, inner.width()));
    p.setFont(uiFont(24, 800));
    p.setPen(countColor());
    p.drawText(QRect(inner.left(), inner.top() + 20, inner.width(), 32), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m_count));
    if (m_worth) {
        p.setFont(uiFont(12));
        p.setPen(AppColors::muted());
        p.drawText(QRect(inner.left(), inner.top() + 54, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(*m_worth, Qt::ElideRight, inner.width()));
    }
}

// ---- grouping

int NearExpiryScreen::groupOf(const Json& batch) {
    // The expired flag wins over days_left. Otherwise days_left 7 gives band 1, 8 and 30 give band
    // 2, and 31 gives band 3. A row that is not expired but has a negative days_left lands in band
    // 1.
    if (asBool(batch.value("expired", kNoNear))) return 0;
    const qint64 left = asInt(batch.value("days_left", kNoNear));
    if (left <= 7) return 1;
    if (left <= 30) return 2;
    return 3;
}

NearExpiryScreen::Grouped NearExpiryScreen::group(const Json& batches) {
    Grouped out;
    // A non-array input gives n = 0, so every count and worth stays zero and rows is empty.
    const size_t n = batches.is_array() ? batches.size() : 0;
    std::vector<int> of(n);
    for (size_t i = 0; i < n; ++i) {
        const int g = groupOf(batches[i]);
        of[i] = g;
        ++out.counts[size_t(g)];
        // Each band's worth is the plain sum of its batches' "value" fields, before any rounding.
        out.worth[size_t(g)] += asDouble(batches[i].value("value", kNoNear));
    }
    out.rows.reserve(n);
    out.group.reserve(n);
    // Four passes over the indices make a stable bucket order: bands 0 to 3, load order inside
    // each. For example, bands [2,0,2,1] give rows [1,3,0,2] and group [0,1,2,2].
    for (int g = 0; g < 4; ++g)
        for (size_t i = 0; i < n; ++i)
            if (of[i] == g) {
                out.rows.push_back(int(i));
                out.group.push_back(g);
            }
    return out;
}

// Labels for bands 0 to 2 come back untranslated, and the callers translate them. Band 3's label
// is translated here with days filled in as n.
QString NearExpiryScreen::groupLabel(int group, qint64 days) {
    switch (group) {
        case 0:
            return QStringLiteral("Expired");
        case 1:
            return QStringLiteral("Within 7 days");
        case 2:
            return QStringLiteral("Within 30 days");
        default:
            return kasro::tr(QStringLiteral("Within {n} days"), Json{{"n", days}});
    }
}

// A row opens its band when it is the first row or when its band differs from the row before. With
// group [0,1,2,2], indices 0, 1 and 2 open bands and 3 does not. An out-of-range index never opens
// one.
bool NearExpiryScreen::opensGroup(const Grouped& grouped, int index) {
    if (index < 0 || size_t(index) >= grouped.group.size()) return false;
    return index == 0 || grouped.group[size_t(index)] != grouped.group[size_t(index) - 1];
}

// ---- the page

NearExpiryScreen::NearExpiryScreen(QWidget* parent)
    : PageFrame(QStringLiteral("Near expiry"), parent), m_loaded(noLoad()) {
    setObjectName(QStringLiteral("nearExpiryScreen"));
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* searchBox = new QWidget;
    auto* searchCol = new QVBoxLayout(searchBox);
    searchCol->setContentsMargins(16, 8, 16, 8);
    m_search = new SearchField(QStringLiteral("Search product or batch"));
    searchCol->addWidget(m_search);
    col->addWidget(searchBox);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 4, 16, 24);
    inner->setSpacing(12);
    m_line = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    inner->addWidget(m_line);
    auto* cards = new FlowRow(10);
    // Four cards, one per band, filled by sync in band order 0 to 3.
    for (auto& card : m_cards) {
        card = new _GroupCard;
        cards->add(card);
    }
    inner->addWidget(cards);
    m_emptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 24, 0, 0);
    m_empty = new EmptyState(QStringLiteral("verified"), QString());
    emptyCol->addWidget(m_empty);
    inner->addWidget(m_emptyBox);
    // The painter, tap, loader and refresh lambdas all check this pointer before touching the
    // screen.
    QPointer<NearExpiryScreen> self(this);
    const QMargins insets{12, 10, 12, 10};
    IndexPainter painter{
        .height =
            [self](int index, int width) {
                // If the screen is gone or the index runs past the loaded rows, the row gets a 40
                // px placeholder height instead of being read.
                if (!self || size_t(index) >= self->grouped().rows.size()) return 40;
                const Json& b = self->batches()[size_t(self->grouped().rows[size_t(index)])];
                // A row that opens a band is taller by kHeadingH so that the heading painted above
                // its tile has room.
                return BatchTile::rowHeight(b, true, width) + (opensGroup(self->grouped(), index) ? kHeadingH : 0);
            },
        .paint =
            [self, insets](QPainter& p, const QRect& content, int index, const RowPaintState&) {
                if (!self || size_t(index) >= self->grouped().rows.size()) return;
                const Json& b = self->batches()[size_t(self->grouped().rows[size_t(index)])];
                QRect room = content;
                const QString heading = self->headingAt(index);
                // The tile is laid out below the heading, while the heading itself is drawn at the
                // top of content.
                if (!heading.isEmpty()) room.setTop(room.top() + kHeadingH);
                // The whole card takes the tint, the number painted again over it where the pager put it.
                const int column = int(std::ceil(serialWidth(self->m_pager->end()))) + 4;
                // The card rectangle grows out of content by the insets and the serial column, so
                // it covers the whole row.
                const QRect card =
                    content.adjusted(-(insets.left() + column), -insets.top(), insets.right(), insets.bottom());
                BatchTile::paintRow(p, room, card, b, true);
                // The serial is redrawn only for tones that give a valid card colour, because
                // those are the cards whose tint covers it.
                if (BatchTile::cardColor(BatchTile::tone(b)).isValid())
                    paintSerialText(p, QRectF(card.left() + insets.left(), content.top(), column, content.height()),
                                    index + 1);
                if (!heading.isEmpty()) {
                    const int g = self->grouped().group[size_t(index)];
                    p.setFont(uiFont(13.5, 700));
                    // Headings of urgent bands (0 and 1) use the danger colour; bands 2 and 3 use
                    // the deep warning colour.
                    p.setPen(urgent(g) ? AppColors::danger() : AppColors::warnDeep());
                    p.drawText(QRect(content.left(), content.top(), content.width(), kHeadingH - 6),
                               Qt::AlignLeft | Qt::AlignVCenter, heading);
                }
            },
        .insets = insets};
    // A tap opens the tapped row's batch sheet as a detached task.
    m_pager = new LocalPager(0, painter, [self](int index) {
        if (self) startDetached(self->_openBatch(index));
    });
    inner->addWidget(m_pager);
    inner->addStretch(1);
    m_scroll->setWidget(content);
    // The loader passes the current trimmed query, or an empty one once the screen is gone. Each
    // result goes through apply.
    m_live = new LiveView<SharedLoad>([self] { return _load(self, self ? self->m_q : QString()); }, m_scroll,
                                      [this](const SharedLoad& loaded) { apply(loaded); });
    col->addWidget(m_live, 1);
    new PullToRefresh(m_scroll, [self] {
        if (self) startDetached(self->m_live->reload());
    });
    // Every change of the text reloads at once; the newest load wins.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // Only the trimmed text is sent, but every edit still reloads, including edits that change
        // only spaces.
        m_q = text.trimmed();
        startDetached(m_live->reload());
    });
    // The first sync runs on the empty load, so the cards show zeros and the empty state shows
    // until the first answer.
    sync();
}

// m_days is set only by _load, so before the first answer the shop's session setting is used.
qint64 NearExpiryScreen::days() const { return m_days.value_or(Session::instance().expiryAlertDays()); }

// This is static and holds only a QPointer, so the screen may close while the reads are still
// under way.
QCoro::Task<NearExpiryScreen::SharedLoad> NearExpiryScreen::_load(QPointer<NearExpiryScreen> self, QString q) {
    ApiClient::Query query{{QStringLiteral("q"), q},
                           {QStringLiteral("limit"), QStringLiteral("50000")},
                           {QStringLiteral("filter"), QStringLiteral("expired")}};
    // The three reads are asked at once: the store's worker runs them back to back, with no round trip
    // through this thread between them.
    QCoro::Task<Json> expiredAsk = ApiClient::instance().get(QStringLiteral("/inventory/batches"), query);
    // insert replaces the "filter" value, so the second read shares q and limit and differs only
    // in asking for expiring batches.
    query.insert(QStringLiteral("filter"), QStringLiteral("expiring"));
    QCoro::Task<Json> expiringAsk = ApiClient::instance().get(QStringLiteral("/inventory/batches"), query);
    QCoro::Task<Json> daysAsk = ApiClient::instance().get(QStringLiteral("/inventory/expiry-days"));
    auto answers = std::make_shared<std::pair<Json, Json>>();
    // All three reads have already started; awaiting them in order only collects their answers.
    answers->first = co_await std::move(expiredAsk);
    answers->second = co_await std::move(expiringAsk);
    const Json daysAnswer = co_await std::move(daysAsk);
    // An answer without "days" yields the Json(0) default, so m_days becomes 0.
    const qint64 days = asInt(asMap(daysAnswer).value("days", Json(0)));
    // The screen syncs again only when the days changed, so the line and card labels show the
    // store's n before the grouping finishes.
    if (self && self->m_days != days) {
        self->m_days = days;
        self->sync();
    }
    // The answers travel behind a pointer: QtConcurrent hands its stored arguments on as lvalues, and a
    // Json taken by value would be copied there, record by record.
    QFuture<SharedLoad> grouping = QtConcurrent::run(
        [](std::shared_ptr<std::pair<Json, Json>> held) {
            // The grouping runs on a QtConcurrent worker thread, off the UI thread.
            return loadOf(std::move(held->first), std::move(held->second));
        },
        std::move(answers));
    SharedLoad loaded = co_await grouping;
    co_return loaded;
}

NearExpiryScreen::SharedLoad NearExpiryScreen::loadOf(Json expired, Json expiring) {
    // The answers' rows are moved into one list, never copied.
    keepMaps(expired);
    keepMaps(expiring);
    // The load is held by unique_ptr until it is handed to a SharedLoad whose deleter is
    // releaseOffThread.
    auto made = std::make_unique<Loaded>();
    made->batches = std::move(expired);
    // keepMaps has just made batches an array, so get_ref cannot fail.
    auto& rows = made->batches.get_ref<Json::array_t&>();
    rows.reserve(rows.size() + expiring.size());
    for (Json& b : expiring) rows.push_back(std::move(b));
    // Grouping runs after the join, so every index in rows refers to the joined list: expired
    // answers first, then expiring ones.
    made->grouped = group(made->batches);
    return SharedLoad(made.release(), &releaseOffThread<NearExpiryScreen::Loaded>);
}

void NearExpiryScreen::apply(const SharedLoad& loaded) {
    // A null load is replaced by the empty one, which keeps m_loaded non-null for batches() and
    // grouped().
    m_loaded = loaded ? loaded : noLoad();
    // The pager count is set before sync, so the visibility and repaint inside sync see the new
    // rows.
    m_pager->setCount(int(m_loaded->grouped.rows.size()));
    sync();
}

QString NearExpiryScreen::headingAt(int index) const {
    // The heading is empty for any row that does not open a band.
    if (!opensGroup(grouped(), index)) return {};
    const int g = grouped().group[size_t(index)];
    // The count is the band's total count from group(), for example "Expired (3)".
    return kasro::tr(groupLabel(g, days())) + QStringLiteral(" (") + QString::number(grouped().counts[size_t(g)]) +
           QLatin1Char(')');
}

void NearExpiryScreen::sync() {
    const qint64 n = days();
    m_line->setText(QStringLiteral("Expired stock and batches expiring within {n} days. Change the days in Settings."),
                    Json{{"n", n}});
    const Session& s = Session::instance();
    // The worth lines appear only for users who hold both the reports right and the cost.view
    // right.
    const bool worth = s.can(QStringLiteral("reports")) && s.can(QStringLiteral("cost.view"));
    for (int g = 0; g < 4; ++g) {
        std::optional<QString> line;
        // Worth is rounded to whole units before formatting, so 1234.6 becomes 1235 after the
        // currency code.
        if (worth) line = s.currency() + QLatin1Char(' ') + Fmt::number(std::round(grouped().worth[size_t(g)]), 0);
        m_cards[size_t(g)]->set(groupLabel(g, n), grouped().counts[size_t(g)], urgent(g), line);
    }
    // With no rows, the empty state takes the place of the pager.
    const bool empty = grouped().rows.empty();
    m_empty->titleLabel()->setText(QStringLiteral("Nothing expires within {n} days"), Json{{"n", n}});
    m_emptyBox->setVisible(empty);
    m_pager->setVisible(!empty);
    m_pager->update();
    m_search->setHint(QStringLiteral("Search product or batch"));
}

QCoro::Task<> NearExpiryScreen::_openBatch(int index) {
    if (index < 0 || size_t(index) >= grouped().rows.size()) co_return;
    // The batch is copied, so the sheet keeps its own record even if a reload replaces m_loaded
    // while it is open.
    const Json batch = batches()[size_t(grouped().rows[size_t(index)])];
    QPointer<NearExpiryScreen> self(this);
    const QString uid = textOf(batch.value("medicine_uid", kNoNear));
    // The sheet's callback opens the product screen for the batch's medicine_uid, but only while
    // this screen still exists.
    QCoro::Task<> showing = showBatchSheet(this, batch, [self, uid] {
        if (self) startScreen(self, QStringLiteral("products.product"), Json{{"uid", toStd(uid)}});
    });
    co_await std::move(showing);
}

}  // namespace kasro
