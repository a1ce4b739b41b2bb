/*
 * Shows the chart of accounts as one painted row list per account type (asset, liability, equity,
 * income, expense), plus an Archived group, under a tool row of type chips, a search field and an
 * optional "Add account" button. A LiveView loads the chart and hands it to apply, which stores it
 * in m_chart and calls rebuild. rebuild filters by m_filter and m_query and gives each _ChartGroup
 * pointers into m_chart, so every change to m_chart must be followed by rebuild. A tap on a row
 * opens that account's ledger; a tap in the More area opens a menu whose entries depend on
 * permissions and the account's state.
 */
#include "screens/accounts/chart_view.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/accounts/account_form.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/ledger_parts.h"
#include "screens/accounts/voucher_form.h"
#include "screens/screens.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The fixed order of the type groups on the page; the constructor makes one _ChartGroup per entry,
// in this order.
const QStringList& chartTypeOrder() {
    static const QStringList order{QStringLiteral("asset"), QStringLiteral("liability"), QStringLiteral("equity"),
                                   QStringLiteral("income"), QStringLiteral("expense")};
    return order;
}

// Pixel widths of the wide row's columns (code, tags, balance, More area), the row's side inset,
// and the height and gap of tag pills.
constexpr int kCode = 64;
constexpr int kTags = 240;
constexpr int kBalance = 150;
constexpr int kMore = 44;
constexpr int kPad = 16;
constexpr int kPillH = 22;
constexpr int kPillGap = 6;

QFont tagFont() { return uiFont(12, 700); }

// A pill is its text plus 9 px on each side; text 40 px wide gives a 58 px pill.
double pillWidth(const QString& shown) { return 9 + QFontMetricsF(tagFont()).horizontalAdvance(shown) + 9; }

// The pills of the tags laid out in a box of the width: one rectangle per tag, wrapping.
QList<QRectF> pillPlaces(const QStringList& shown, double width) {
    QList<QRectF> out;
    double x = 0, y = 0;
    for (const QString& s : shown) {
        // A pill is never wider than the box, and a row wraps only when it already holds a pill.
        // With width 240 and pills of 100, 100 and 60, the first two sit at x 0 and 106; the third
        // would end at 272, so it wraps to x 0, y 26.
        const double w = std::min(pillWidth(s), width);
        if (x > 0 && x + w > width) {
            x = 0;
            y += kPillH + 4;
        }
        out << QRectF(x, y, w, kPillH);
        x += w + kPillGap;
    }
    return out;
}

void paintPill(QPainter& p, const QRectF& box, const QString& shown, Tone tone) {
    QPainterPath path;
    // A radius of half the height gives the pill round ends.
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, toneBg(tone));
    p.setFont(tagFont());
    p.setPen(toneFg(tone));
    // The text sits 9 px in from each side and is cut with an ellipsis, so a pill clamped by
    // pillPlaces still shows the start of its tag.
    p.drawText(box.adjusted(9, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(tagFont()).elidedText(shown, Qt::ElideRight, box.width() - 17));
}

// Tags stay in English for tagTone's comparisons; only what is drawn and measured is translated.
QStringList translated(const QStringList& english) {
    QStringList out;
    for (const QString& s : english) out << kasro::tr(s);
    return out;
}

QColor balanceColor(const Json& account) {
    // Uses the colour _redIfNegative gives for the balance, else the normal ink colour.
    return _redIfNegative(fieldOf(account, "balance")).value_or(AppColors::ink());
}

// The account form's result is not used: the chart follows every save through the data bus.
QCoro::Task<> unused(QCoro::Task<std::optional<Json>> form) { co_await std::move(form); }

// A write whose answer may be empty: any success is a map.
QCoro::Task<Json> write(QString method, QString path) {
    // DELETE goes to del; any other method is sent as a POST with an empty body.
    auto sending =
        method == QLatin1String("DELETE") ? ApiClient::instance().del(path) : ApiClient::instance().post(path, Json());
    const Json answer = co_await std::move(sending);
    // A non-map answer becomes an empty map, so callers can read fields from it without checking
    // its type.
    co_return answer.is_object() ? answer : Json::object();
}

}  // namespace

// ---- one group

_ChartGroup::_ChartGroup(const QString& title, bool withTotal, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Only groups with a total get the figure; it is a money amount, so it is kept out of
    // translation.
    if (withTotal) {
        m_total = new KitText(QString(), TextStyle{15, 800});
        m_total->setTranslated(false);
    }
    // The header receives m_total, which is null when withTotal is false.
    m_header = new SectionHeader(title, m_total, QMargins(2, 8, 2, 8));
    col->addWidget(m_header);
    m_list = new RowList;
    m_list->setFitContent(true);
    m_list->setInsets(QMargins(0, 0, 0, 0));
    // The filter records where presses land, so the tap handler can tell a More tap from a row
    // tap.
    m_list->viewport()->installEventFilter(this);
    // Narrow rows are a fixed 60 px for the name and sub-line. Wide rows grow to fit wrapped
    // pills: stack height plus 16, at least 52. Two pill rows give 22 + 4 + 22 = 48, so 64.
    m_list->setRowHeight([this](int row, int width) {
        if (!m_wide) return 60;
        if (row < 0 || size_t(row) >= m_accounts.size()) return 52;
        // The tags column is always kTags wide, so a wide row's height depends only on its tags,
        // not on the list width.
        const double tagsW = kTags;
        const QList<QRectF> places = pillPlaces(translated(tagsOf(*m_accounts[size_t(row)])), tagsW);
        const double tagsH = places.isEmpty() ? 0 : places.last().bottom();
        Q_UNUSED(width);
        return std::max(52, int(std::ceil(tagsH)) + 16);
    });
    m_list->setRowPainter([this](QPainter& p, const QRect& r, int row, const RowPaintState& state) {
        if (row < 0 || size_t(row) >= m_accounts.size()) return;
        const Json& a = *m_accounts[size_t(row)];
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // A faint teal tint marks the hovered row.
        if (state.hover) p.fillRect(r, blend(AppColors::teal700(), AppColors::panel(), 0.04));
        const QRect in = r.adjusted(kPad, 0, -kPad, 0);
        const QString balance = _money(fieldOf(a, "balance"));
        const QFont bold = uiFont(14, 700);
        const QFont small = uiFont(12.5, 400);
        // The More button, at the far right.
        const QRect more(in.right() - kMore + 1, r.top(), kMore, r.height());
        paintIcon(p, QRectF(more), QStringLiteral("more_vert"), 20, AppColors::muted());
        // Wide columns are placed from the right: balance before More, tags before balance, the
        // name taking what is left. For an 800 px row the inset runs 16–783, More starts at 740,
        // balance at 590, tags at 338, and the name gets 246 px from x 80.
        if (m_wide) {
            int x = in.left();
            p.setFont(small);
            p.setPen(AppColors::muted());
            p.drawText(QRect(x, r.top(), kCode, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       asStr(fieldOf(a, "code")));
            x += kCode;
            const int balanceLeft = more.left() - kBalance;
            const int tagsLeft = balanceLeft - 12 - kTags;
            // Clamped so a very narrow row gives the name no width rather than a negative one.
            const int nameW = std::max(0, tagsLeft - 12 - x);
            p.setFont(bold);
            p.setPen(AppColors::ink());
            p.drawText(QRect(x, r.top(), nameW, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(bold).elidedText(asStr(fieldOf(a, "name")), Qt::ElideRight, nameW));
            const QStringList tags = tagsOf(a);
            const QStringList shown = translated(tags);
            const QList<QRectF> places = pillPlaces(shown, kTags);
            const double tagsH = places.isEmpty() ? 0 : places.last().bottom();
            // The pill stack is centred vertically in the row.
            const QPointF origin(tagsLeft, r.top() + (r.height() - tagsH) / 2);
            for (int i = 0; i < places.size(); ++i)
                paintPill(p, places[i].translated(origin), shown[i], tagTone(tags[i]));
            p.setFont(bold);
            p.setPen(balanceColor(a));
            p.drawText(QRect(balanceLeft, r.top(), kBalance, r.height()), Qt::AlignRight | Qt::AlignVCenter, balance);
        } else {
            // Narrow rows size the balance to its text (plus 2) and put it 8 px before More; name
            // and sub-line share the width left of it.
            const int balanceW = QFontMetrics(bold).horizontalAdvance(balance) + 2;
            const int balanceLeft = more.left() - 8 - balanceW;
            const int textW = std::max(0, balanceLeft - 12 - in.left());
            p.setFont(bold);
            p.setPen(AppColors::ink());
            p.drawText(QRect(in.left(), r.top() + 10, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(bold).elidedText(asStr(fieldOf(a, "name")), Qt::ElideRight, textW));
            // The sub-line joins the code and translated tags with " · "; an empty code is removed
            // so no separator leads the line.
            QStringList sub{asStr(fieldOf(a, "code"))};
            sub << translated(tagsOf(a));
            sub.removeAll(QString());
            p.setFont(small);
            p.setPen(AppColors::muted());
            p.drawText(QRect(in.left(), r.top() + 31, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(small).elidedText(sub.join(QStringLiteral(" · ")), Qt::ElideRight, textW));
            p.setFont(bold);
            p.setPen(balanceColor(a));
            p.drawText(QRect(balanceLeft, r.top(), balanceW, r.height()), Qt::AlignRight | Qt::AlignVCenter, balance);
        }
        // A thin line between two rows.
        if (size_t(row) + 1 < m_accounts.size())
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), AppColors::line());
        p.restore();
    });
    // A press at or right of rect.right() − kPad − kMore counts as a More tap. For an 800 px row
    // that is x 739 or more, covering the More area and its inset.
    m_list->setOnTap([this](int row) {
        if (row < 0 || size_t(row) >= m_accounts.size() || !onTap) return;
        const QRect rect = m_list->rowRect(row);
        const bool onMore = lastPressX >= rect.right() - kPad - kMore;
        onTap(*m_accounts[size_t(row)], onMore);
    });
    col->addWidget(new AppCard(m_list, CardOptions{.insets = QMargins(0, 0, 0, 0)}));
    // The wide flag changes row heights and whether the column header exists, so the content is
    // laid out again.
    onWideChanged(this, [this](bool wide) {
        m_wide = wide;
        relayout();
    });
    // A look change can change fonts and colours, so the rows are laid out again.
    onLookChanged(this, [this] { relayout(); });
}

// Tags come in a fixed order: money kind, then "From records" or "Built-in" (derived wins), then
// "Archived" for inactive accounts. An inactive built-in cash account gives Cash, Built-in,
// Archived.
QStringList _ChartGroup::tagsOf(const Json& account) {
    QStringList tags;
    if (asBool(fieldOf(account, "is_money")))
        tags << (moneyKindOf(account) == QLatin1String("cash") ? QStringLiteral("Cash")
                                                               : QStringLiteral("Bank or wallet"));
    if (asBool(fieldOf(account, "derived")))
        tags << QStringLiteral("From records");
    else if (asBool(fieldOf(account, "is_system")))
        tags << QStringLiteral("Built-in");
    if (!asBool(fieldOf(account, "active"))) tags << QStringLiteral("Archived");
    return tags;
}

// Compares the English tag, which is why callers pass untranslated tags.
Tone _ChartGroup::tagTone(const QString& tag) {
    if (tag == QLatin1String("Cash") || tag == QLatin1String("Bank or wallet")) return Tone::info;
    if (tag == QLatin1String("Archived")) return Tone::warn;
    return Tone::neutral;
}

// The pointers point into ChartView's chart and must be replaced whenever that chart changes. The
// total sums only the accounts given, so search and filter change it.
void _ChartGroup::setAccounts(std::vector<const Json*> accounts) {
    m_accounts = std::move(accounts);
    if (m_total) {
        double sum = 0;
        for (const Json* a : m_accounts) sum += asDouble(fieldOf(*a, "balance"));
        m_total->setText(_money(sum));
    }
    relayout();
}

// Wide layouts get a header row above the accounts, labelled with the same column math as the row
// painter.
void _ChartGroup::relayout() {
    std::vector<RowListItem> before;
    if (m_wide) {
        RowListItem head;
        head.capped = false;
        head.height = [](int) { return 36; };
        head.paint = [](QPainter& p, const QRect& r) {
            p.save();
            p.setFont(uiFont(12, 700));
            p.setPen(AppColors::muted());
            const QRect in = r.adjusted(kPad, 0, -kPad, -1);
            // Matches the row painter: More starts kMore − 1 before the right edge, and the
            // balance column sits kBalance before that.
            const int balanceLeft = in.right() - kMore + 1 - kBalance;
            const int tagsLeft = balanceLeft - 12 - kTags;
            const int x = in.left() + kCode;
            p.drawText(QRect(in.left(), r.top(), kCode, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       kasro::tr(QStringLiteral("Code")));
            p.drawText(QRect(x, r.top(), std::max(0, tagsLeft - 12 - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       kasro::tr(QStringLiteral("Account")));
            p.drawText(QRect(tagsLeft, r.top(), kTags, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       kasro::tr(QStringLiteral("Type")));
            p.drawText(QRect(balanceLeft, r.top(), kBalance, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                       kasro::tr(QStringLiteral("Balance")));
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), AppColors::line());
            p.restore();
        };
        before.push_back(std::move(head));
    }
    // The row count comes from m_accounts; the rows themselves are drawn by the row painter.
    m_list->setContent(std::move(before), int(m_accounts.size()), {});
}

bool _ChartGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        lastPressX = static_cast<QMouseEvent*>(event)->position().toPoint().x();
    return QWidget::eventFilter(watched, event);
}

// ---- the view

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    // The tool row: the type chips, the search on wide layouts, "Add account".
    auto* tools = new QWidget;
    m_toolRow = new QHBoxLayout(tools);
    m_toolRow->setContentsMargins(0, 0, 0, 0);
    m_toolRow->setSpacing(12);
    // "archived" is not an account type; rebuild treats it as the filter that shows only inactive
    // accounts.
    m_chips = new FilterChipsRow({{QStringLiteral("all"), QStringLiteral("All")},
                                  {QStringLiteral("asset"), QStringLiteral("Assets")},
                                  {QStringLiteral("liability"), QStringLiteral("Liabilities")},
                                  {QStringLiteral("equity"), QStringLiteral("Equity")},
                                  {QStringLiteral("income"), QStringLiteral("Income")},
                                  {QStringLiteral("expense"), QStringLiteral("Expenses")},
                                  {QStringLiteral("archived"), QStringLiteral("Archived")}},
                                 m_filter, [this](const QString& key) { setFilter(key); });
    m_toolRow->addWidget(m_chips, 1);
    m_search = new SearchField(QStringLiteral("Search account name or code"));
    connect(m_search, &SearchField::changed, this, [this](const QString& text) { setQuery(text); });
    // Without the add permission no Add button is made.
    if (Session::instance().can(perm::accountsAdd())) {
        m_add = new WebButton(QStringLiteral("Add account"), QStringLiteral("add"),
                              [this] { startDetached(unused(showAccountForm(this))); });
        m_toolRow->addWidget(m_add, 0, Qt::AlignVCenter);
    }
    // A holder below the tool row that takes the search field on narrow layouts.
    m_narrowSearch = new QWidget;
    auto* narrowBox = new QVBoxLayout(m_narrowSearch);
    narrowBox->setContentsMargins(0, 0, 0, 0);

    m_note = new KitText(QStringLiteral("Tap an account to see its ledger. Built-in accounts can be renamed but keep "
                                        "their type. Accounts kept by the records (udhaar, stock, payable, sales) take "
                                        "no opening balance."),
                         TextStyle{13, 400, 0, 0, &AppColors::muted});

    m_archived = new _ChartGroup(QStringLiteral("Archived"), false);
    m_noArchivedBox = new QWidget;
    auto* noBox = new QVBoxLayout(m_noArchivedBox);
    noBox->setContentsMargins(0, 0, 0, 0);
    m_noArchived = new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("No archived accounts"));
    noBox->addWidget(m_noArchived);

    // The page order: tools, narrow search, note, archived group, its empty state, then the type
    // groups.
    QList<QWidget*> blocks{tools, m_narrowSearch, m_note, m_archived, m_noArchivedBox};
    for (const QString& type : chartTypeOrder()) {
        auto* g = new _ChartGroup(typeLabel(type), true);
        m_groups << qMakePair(type, g);
        blocks << g;
    }
    QList<_ChartGroup*> all{m_archived};
    for (const auto& [type, g] : m_groups) all << g;
    // One handler serves every group; a More tap opens the menu for that account, any other tap
    // opens its ledger.
    for (_ChartGroup* g : all)
        g->onTap = [this, g](const Json& account, bool onMore) {
            if (onMore)
                popMenu(account, g);
            else
                startDetached(_openLedger(asInt(fieldOf(account, "id"))));
        };

    // The section list's refresh calls the live view's reload.
    m_section = _sectionList(this, blocks, [this] { return m_view->reload(false); });
    // The view loads the chart through _loadChart and passes each result to apply.
    m_view = new LiveView<Json>([] { return _loadChart(); }, m_section, [this](const Json& c) { apply(c); });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    onWideChanged(this, [this](bool wide) { placeSearch(wide); });
    // The first rebuild runs on the empty chart, so every group starts hidden until data arrives.
    placeSearch(isWideLayout(this));
    rebuild();
}

// The search is fixed at 280 px on wide layouts and free on narrow. Adding it to a layout moves it
// out of the other one: index 1 puts it after the chips and before Add.
void ChartView::placeSearch(bool wide) {
    m_search->setMinimumWidth(wide ? 280 : 0);
    m_search->setMaximumWidth(wide ? 280 : QWIDGETSIZE_MAX);
    if (wide) {
        m_toolRow->insertWidget(1, m_search, 0, Qt::AlignVCenter);
    } else {
        m_narrowSearch->layout()->addWidget(m_search);
    }
    m_narrowSearch->setVisible(!wide);
}

// Returns null for an unknown type, including "archived".
_ChartGroup* ChartView::group(const QString& type) const {
    for (const auto& [t, g] : m_groups)
        if (t == type) return g;
    return nullptr;
}

QStringList ChartView::shownGroups() const {
    QStringList out;
    // Checked against m_section, so the answer holds even when the page itself is not on screen.
    if (m_archived->isVisibleTo(m_section)) out << QStringLiteral("Archived");
    for (const auto& [type, g] : m_groups)
        if (g->isVisibleTo(m_section)) out << typeLabel(type);
    return out;
}

void ChartView::setFilter(const QString& key) {
    m_filter = key;
    m_chips->setSelected(key);
    rebuild();
}

void ChartView::setQuery(const QString& text) {
    m_query = text;
    rebuild();
}

// A non-array chart is treated as empty.
void ChartView::apply(const Json& chart) {
    m_chart = chart.is_array() ? chart : Json::array();
    rebuild();
}

void ChartView::rebuild() {
    // Names match case-insensitively as substrings; codes are compared as typed, after trimming
    // and lowercasing the query.
    const QString q = m_query.trimmed().toLower();
    std::vector<const Json*> archived;
    QHash<QString, std::vector<const Json*>> byType;
    for (const Json& a : m_chart) {
        if (!a.is_object()) continue;
        const bool matches =
            q.isEmpty() || asStr(fieldOf(a, "name")).toLower().contains(q) || asStr(fieldOf(a, "code")).contains(q);
        if (!matches) continue;
        // Inactive accounts go to the archived list whatever the type filter; active ones are kept
        // only under "all" or their own type. With filter "asset", an active asset named "Cash in
        // hand" matches query "cash" and shows under Assets.
        if (!asBool(fieldOf(a, "active"))) {
            archived.push_back(&a);
            continue;
        }
        const QString type = asStr(fieldOf(a, "account_type"));
        if (m_filter != QLatin1String("all") && type != m_filter) continue;
        byType[type].push_back(&a);
    }
    // Only the "archived" filter shows the archived group; it then empties every type group, and
    // shows the empty state when no archived account matches.
    const bool archivedOnly = m_filter == QLatin1String("archived");
    m_archived->setAccounts(archivedOnly ? archived : std::vector<const Json*>{});
    m_archived->setVisible(archivedOnly && !archived.empty());
    m_noArchivedBox->setVisible(archivedOnly && archived.empty());
    for (const auto& [type, g] : m_groups) {
        const std::vector<const Json*> shown = archivedOnly ? std::vector<const Json*>{} : byType.value(type);
        g->setAccounts(shown);
        // A group with no matching accounts is hidden.
        g->setVisible(!shown.empty());
    }
}

// Ledger is always offered and Edit needs the edit permission. Delete or Archive appear only for
// active, non-system accounts with the delete permission: Delete when the account has no lines,
// Archive otherwise. Restore appears for inactive accounts with the edit permission. An active
// custom account with 3 lines gives Ledger, Edit, Archive.
QStringList ChartView::menuEntries(const Json& account) {
    const Session& s = Session::instance();
    QStringList out{QStringLiteral("Ledger")};
    if (s.can(perm::accountsEdit())) out << QStringLiteral("Edit");
    const bool active = asBool(fieldOf(account, "active"));
    if (active && !asBool(fieldOf(account, "is_system")) && s.can(perm::accountsDelete()))
        out << (asInt(fieldOf(account, "lines")) < 1 ? QStringLiteral("Delete") : QStringLiteral("Archive"));
    if (!active && s.can(perm::accountsEdit())) out << QStringLiteral("Restore");
    return out;
}

void ChartView::popMenu(const Json& account, _ChartGroup* group) {
    // Only one menu is held; the previous one is deleted later.
    if (m_menu) m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setToolTip(kasro::tr(QStringLiteral("More")));
    // Each action keeps its own copy, so it still works after a reload replaces the chart.
    const Json copy = account;
    for (const QString& entry : menuEntries(account)) {
        QAction* action = m_menu->addAction(kasro::tr(entry));
        // The English entry is stored because choose dispatches on the English words.
        action->setData(entry);
        connect(action, &QAction::triggered, this, [this, copy, entry] { choose(copy, entry); });
    }
    Q_UNUSED(group);
    m_menu->popup(QCursor::pos());
}

// Delete and Archive both go to _remove; the answer's "archived" field tells which happened.
void ChartView::choose(const Json& account, const QString& entry) {
    if (entry == QLatin1String("Ledger")) {
        startDetached(_openLedger(asInt(fieldOf(account, "id"))));
    } else if (entry == QLatin1String("Edit")) {
        startDetached(unused(showAccountForm(this, account)));
    } else if (entry == QLatin1String("Delete") || entry == QLatin1String("Archive")) {
        startDetached(_remove(account));
    } else if (entry == QLatin1String("Restore")) {
        startDetached(_restore(account));
    }
}

// Opens the ledger screen with the account's id as its argument.
QCoro::Task<> ChartView::_openLedger(qint64 id) {
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("accounts.ledger"), Json{{"account", id}});
    co_await std::move(opening);
}

QCoro::Task<> ChartView::_remove(Json account) {
    // The page may be gone after any await; self turns null then and the coroutine stops.
    QPointer<ChartView> self(this);
    // Uses the same line count as menuEntries to pick the archive or delete wording.
    const bool entries = asInt(fieldOf(account, "lines")) > 0;
    const QString name = asStr(fieldOf(account, "name"));
    // The sentence is translated whole, then the name goes in: a language may put it elsewhere.
    const QString message = kasro::tr(
        entries ? QStringLiteral("{name} has entries, so it will be archived: its history stays, and it cannot be "
                                 "used for new entries until you restore it.")
                : QStringLiteral("{name} has no entries and will be deleted."),
        Json{{"name", name.toStdString()}});
    auto asking =
        confirmDialog(this, entries ? QStringLiteral("Archive this account?") : QStringLiteral("Delete this account?"),
                      message, entries ? QStringLiteral("Archive") : QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // Nothing is sent when the page is gone or the dialog is not confirmed.
    if (!self || !ok) co_return;
    const QString path = QStringLiteral("/accounts/chart/") + QString::number(asInt(fieldOf(account, "id")));
    std::function<QCoro::Task<Json>()> request = [path] { return write(QStringLiteral("DELETE"), path); };
    auto removing = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await removing;
    // apiCall gives no answer when the request fails, so no toast is shown then.
    if (!self || !answer) co_return;
    // The toast follows the answer's "archived" flag rather than the local guess.
    showToast(this, asBool(fieldOf(*answer, "archived")) ? QStringLiteral("Account archived")
                                                         : QStringLiteral("Account deleted"));
}

QCoro::Task<> ChartView::_restore(Json account) {
    QPointer<ChartView> self(this);
    // Restoring is a POST to the account's path with "/restore" appended.
    const QString path = QStringLiteral("/accounts/chart/") + QString::number(asInt(fieldOf(account, "id"))) +
                         QStringLiteral("/restore");
    std::function<QCoro::Task<Json>()> request = [path] { return write(QStringLiteral("POST"), path); };
    auto restoring = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await restoring;
    if (!self || !answer) co_return;
    showToast(this, QStringLiteral("Account restored"));
}

}  // namespace kasro
