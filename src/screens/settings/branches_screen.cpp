/*
 * Lists the signed-in chain's shops as cards and runs their actions against the service. An
 * AsyncView loads /branches; apply() turns the answer into _ShopCard widgets handed to _ShopGrid,
 * which lays them out in one to three columns. Card buttons call back into the page, which starts
 * a detached coroutine (open, close, reopen, edit) guarded by a QPointer, marks the shop busy on
 * every card, then reloads the list quietly. Adding and editing go through a sheet holding
 * _BranchForm. Without online mode a stacked layout shows an empty state instead.
 */
#include "screens/settings/branches_screen.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/screens.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/floating_button.h"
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
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace branches_page {

// A function rather than a colour, so every text and icon given it reads the muted colour of the
// theme in force when it paints.
const auto branchMuted = [] { return AppColors::muted(); };

// Decimal text of an id for the service paths, so 42 gives "/branches/42".
QString branchIdText(qint64 id) { return QString::number(id); }

// A leading icon in a field, recoloured with the theme.
void branchLeadIcon(FormField* field, const QString& icon) {
    // The action starts iconless; paint() bakes the icon pixmap in the current muted colour, so it
    // must run again after each theme change.
    QAction* action = field->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paint = [action, icon] { action->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
    onThemeChanged(field, paint);
    paint();
}

// A one-line muted text with a small icon before it (address, phone, products, last sale).
QWidget* branchIconLine(const QString& icon, KitText* text, double iconPx = 16) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new IconGlyph(icon, iconPx, branchMuted), 0, Qt::AlignVCenter);
    // Long text is cut with an ellipsis so each line stays one line high.
    text->setFit(KitText::Fit::Elide);
    row->addWidget(text, 1);
    return box;
}

// Tooltips are translated when set: set them again on every language change.
void branchTip(QWidget* w, const QString& english) {
    auto apply = [w, english] { w->setToolTip(kasro::tr(english)); };
    onLangChanged(w, apply);
    apply();
}

ButtonStyle branchIconOnly(const QWidget* context) {
    // Starts from the text button look; zero padding, no icon gap and a 36 by 36 minimum make a
    // square tap target around a 20 px icon.
    ButtonStyle s = textButtonStyle(context);
    s.foreground = branchMuted;
    s.minimumSize = {36, 36};
    s.narrowMinHeight = 36;
    s.paddingH = 0;
    s.iconPx = 20;
    s.iconGap = 0;
    return s;
}

// Takes the style by value and returns the changed copy: 40 px high on narrow and wide layouts,
// with an 18 px icon.
ButtonStyle branchSmallButton(ButtonStyle s) {
    s.iconPx = 18;
    s.minimumSize = {0, 40};
    s.narrowMinHeight = 40;
    return s;
}

}  // namespace branches_page

using namespace branches_page;

// ---- a figure

_Figure::_Figure(const QString& value, const QString& label, const QString& note, const Json& noteArgs, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(1);
    // The value is a formatted amount: not translated, cut with an ellipsis when narrow, and drawn
    // with tabular digits so figures line up.
    m_value = new KitText(value, TextStyle{16, 800});
    m_value->setTranslated(false);
    m_value->setFit(KitText::Fit::Elide);
    m_value->setTabular(true);
    m_label = new KitText(label, TextStyle{12, 400, 0, 0, branchMuted});
    m_label->setFit(KitText::Fit::Elide);
    m_note = new KitText(QString(), TextStyle{11, 400, 0, 0, branchMuted});
    m_note->setFit(KitText::Fit::Elide);
    // The note's {n} is filled from noteArgs; an empty note hides the line so the figure keeps two
    // lines.
    m_note->setText(note, noteArgs);
    if (note.isEmpty()) m_note->hide();
    col->addWidget(m_value);
    col->addWidget(m_label);
    col->addWidget(m_note);
    // The border colour is read when painting, so a theme change only needs a repaint.
    onThemeChanged(this, [this] { update(); });
}

void _Figure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::line(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel border on pixel centres inside the widget, so it is
    // neither blurred nor clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- a shop card

_ShopCard::_ShopCard(const Json& shop, bool current, Actions actions, QWidget* parent)
    : QWidget(parent), m_shop(asMap(shop)), m_current(current) {
    // The card keeps its own map of the shop record; main and closed are read back from it by
    // isMain() and closed().
    const bool main = isMain();
    const bool isClosed = closed();
    const bool suspended = asBool(m_shop.value("suspended", Json()));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(16, 16, 16, 16);
    m_col->setSpacing(0);

    // Head: badge, name and tags; a branch's edit and close at the right.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    m_badge = new IconBadge(main ? QStringLiteral("store") : QStringLiteral("storefront"),
                            isClosed ? Tone::neutral : Tone::ok, 42);
    head->addWidget(m_badge, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(4);
    m_name = new KitText(asStr(m_shop.value("name", Json())), TextStyle{15, 700});
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    who->addWidget(m_name);
    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(4);
    // Each tag pill is kept in m_tags as well as placed in the row.
    auto tag = [&](const char* text, Tone tone) {
        auto* pill = new Pill(QString::fromLatin1(text), tone);
        m_tags << pill;
        tagRow->addWidget(pill);
    };
    if (main) tag("Main shop", Tone::info);
    if (isClosed) tag("Closed", Tone::neutral);
    if (suspended) tag("Suspended", Tone::bad);
    if (current) tag("You are here", Tone::ok);
    tagRow->addStretch(1);
    who->addLayout(tagRow);
    head->addLayout(who, 1);
    // Each handler captures its own copy of the record, so a press hands over the shop as the card
    // was built from it.
    const Json record = m_shop;
    // The main shop gets neither edit nor close; a closed branch can be edited but gets no close
    // button, its Reopen comes with the buttons below.
    if (!main) {
        m_edit = new KitButton(QString(), QStringLiteral("edit"), &branchIconOnly);
        branchTip(m_edit, QStringLiteral("Edit branch"));
        m_edit->setOnPressed([actions, record] {
            if (actions.edit) actions.edit(record);
        });
        head->addWidget(m_edit, 0, Qt::AlignTop);
        if (!isClosed) {
            m_close = new KitButton(QString(), QStringLiteral("lock_outline"), &branchIconOnly);
            branchTip(m_close, QStringLiteral("Close branch"));
            m_close->setOnPressed([actions, record] {
                if (actions.close) actions.close(record);
            });
            head->addWidget(m_close, 0, Qt::AlignTop);
        }
    }
    m_col->addLayout(head);

    // Address and phone, when there are any.
    const QString address = asStr(m_shop.value("address", Json())).trimmed();
    const QString phone = asStr(m_shop.value("phone", Json())).trimmed();
    if (!address.isEmpty() || !phone.isEmpty()) {
        m_col->addSpacing(8);
        const TextStyle line{12.5, 400, 0, 0, branchMuted};
        if (!address.isEmpty()) {
            m_address = new KitText(address, line);
            m_address->setTranslated(false);
            m_col->addWidget(branchIconLine(QStringLiteral("place"), m_address));
        }
        if (!phone.isEmpty()) {
            m_phone = new KitText(phone, line);
            m_phone->setTranslated(false);
            m_col->addWidget(branchIconLine(QStringLiteral("phone"), m_phone));
        }
    }

    // Today's and this month's figures.
    m_col->addSpacing(12);
    // Amounts go through the page's whole-money format; the notes count bills, so bills_today 14
    // fills "{n} bills today" as 14 bills today.
    m_today = new _Figure(BranchesScreen::_money(m_shop.value("sales_today", Json())), QStringLiteral("Today's sales"),
                          QStringLiteral("{n} bills today"), Json{{"n", asInt(m_shop.value("bills_today", Json()))}});
    m_month = new _Figure(BranchesScreen::_money(m_shop.value("sales_month", Json())), QStringLiteral("This month"),
                          QStringLiteral("{n} bills"), Json{{"n", asInt(m_shop.value("bills_month", Json()))}});
    m_col->addWidget(new TileRow({m_today, m_month}, 8));

    // Products and staff: the numbers as they are, the words translated.
    m_col->addSpacing(12);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(16);
    const TextStyle countStyle{12.5, 500, 0, 0, branchMuted};
    // Not translated by the text itself: retranslate() builds each line from the number and a
    // translated word.
    m_products = new KitText(QString(), countStyle);
    m_products->setTranslated(false);
    m_staff = new KitText(QString(), countStyle);
    m_staff->setTranslated(false);
    counts->addWidget(branchIconLine(QStringLiteral("inventory_2"), m_products));
    counts->addWidget(branchIconLine(QStringLiteral("people_outline"), m_staff));
    counts->addStretch(1);
    m_col->addLayout(counts);

    m_col->addSpacing(4);
    m_lastSale = new KitText(QString(), TextStyle{12.5, 400, 0, 0, branchMuted});
    m_col->addWidget(branchIconLine(QStringLiteral("receipt_long"), m_lastSale));
    // A missing or unreadable last_sale_at gives "No sales yet".
    const std::optional<QDateTime> last = Fmt::parseTime(asStr(m_shop.value("last_sale_at", Json())));
    if (last)
        m_lastSale->setText(QStringLiteral("Last sale {when}"), Json{{"when", toStd(BranchesScreen::_when(*last))}});
    else
        m_lastSale->setText(QStringLiteral("No sales yet"));

    // The buttons: only for another shop, or a closed one.
    if (!current || isClosed) {
        // The layout index just before the row's spacing, where setCompact() puts its stretch;
        // setCompact() does nothing while it is negative.
        m_stretchAt = m_col->count();
        m_col->addSpacing(12);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        if (isClosed) {
            m_reopen = new KitButton(QStringLiteral("Reopen"), QStringLiteral("restart_alt"),
                                     [](const QWidget* w) { return branchSmallButton(outlinedButtonStyle(w)); });
            m_reopen->setOnPressed([actions, record] {
                if (actions.reopen) actions.reopen(record);
            });
            // A child of the button, hidden and used by setBusyId() only while this shop is busy.
            m_reopenSpin = new Spinner(
                16, 2, [] { return AppColors::teal700(); }, m_reopen);
            m_reopenSpin->hide();
            buttons->addWidget(m_reopen, 1);
        }
        if (!current) {
            m_open = new KitButton(QStringLiteral("Open"), QStringLiteral("swap_horiz"),
                                   [](const QWidget* w) { return branchSmallButton(filledButtonStyle(w)); });
            m_open->setOnPressed([actions, record] {
                if (actions.open) actions.open(record);
            });
            m_openSpin = new Spinner(
                16, 2, [] { return QColor(Qt::white); }, m_open);
            m_openSpin->hide();
            buttons->addWidget(m_open, 1);
        }
        m_col->addLayout(buttons);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    onLangChanged(this, [this] { retranslate(); });
    onThemeChanged(this, [this] { update(); });
    // Fills the count lines once now; onLangChanged refills them after each language change.
    retranslate();
}

qint64 _ShopCard::id() const { return asInt(m_shop.value("id", Json())); }
bool _ShopCard::closed() const { return asBool(m_shop.value("closed", Json())); }
bool _ShopCard::isMain() const { return asBool(m_shop.value("main", Json())); }

// For products 120 and staff 3 this gives "120 Products" and "3 Staff", with the words in the
// current language.
void _ShopCard::retranslate() {
    m_products->setText(QString::number(asInt(m_shop.value("products", Json()))) + QLatin1Char(' ') +
                        kasro::tr(QStringLiteral("Products")));
    m_staff->setText(QString::number(asInt(m_shop.value("staff", Json()))) + QLatin1Char(' ') +
                     kasro::tr(QStringLiteral("Staff")));
}

void _ShopCard::setCompact(bool on) {
    if (m_stretchAt < 0) return;
    // A flexible space before the buttons keeps them at the bottom of a row of equal-height cards.
    QLayoutItem* at = m_col->itemAt(m_stretchAt);
    // Only an expanding spacer at that index counts as the stretch; the fixed 12 px spacing found
    // there otherwise is a spacer too, but not expanding, so repeated calls neither stack
    // stretches nor remove that spacing.
    const bool has =
        at && at->spacerItem() && at->spacerItem()->sizePolicy().verticalPolicy() == QSizePolicy::Expanding;
    if (on && !has)
        m_col->insertStretch(m_stretchAt, 1);
    else if (!on && has)
        delete m_col->takeAt(m_stretchAt);
}

void _ShopCard::setBusyId(qint64 busyId) {
    // Zero means nothing is busy. While any shop is busy every card disables its buttons, and only
    // the busy shop's card spins: busy id 7 spins card 7 and only disables card 3.
    const bool busy = busyId != 0 && busyId == id();
    const bool anyBusy = busyId != 0;
    if (m_reopen) {
        m_reopen->setEnabled(!anyBusy);
        spinInIconPlace(m_reopen, m_reopenSpin, QStringLiteral("restart_alt"), busy);
    }
    if (m_open) {
        m_open->setEnabled(!anyBusy);
        // The open button spins while its own move runs (a closed shop's spinner is Reopen's).
        spinInIconPlace(m_open, m_openSpin, QStringLiteral("swap_horiz"), busy && !closed());
    }
}

void _ShopCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The current shop is outlined in the accent colour at 1.6 px; the half-border inset keeps the
    // whole stroke inside the widget.
    const double border = m_current ? 1.6 : 1;
    p.setPen(QPen(m_current ? AppColors::accent() : AppColors::line(), border));
    p.setBrush(AppColors::panel());
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
}

// ---- the grid

// The cards in rows of `columns` equal widths, 8 apart, each row as tall as its tallest card. The
// cards stay where they are in the widget tree when the number of columns changes: only their
// places move (taking each card out into a new row widget restyled the whole card).
class _ShopGrid::Rows : public QLayout {
public:
    // The 8 px spacing is both the column gap and the row gap.
    explicit Rows(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(8);
    }
    // Deletes the layout items it holds; deleting a widget item does not delete its widget, and
    // the cards stay children of the grid.
    ~Rows() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void setColumns(int columns) {
        // Fewer than one column is taken as one; invalidate() drops the cached height so the next
        // measure uses the new count.
        m_columns = std::max(1, columns);
        invalidate();
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value gives a null item past the end, which ends Qt's walks over the items.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        // Null out of range, which ends the take-all loops in the destructor and in setCards().
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Asked several times per layout pass (the scroll area, the page, the size hint); each answer
    // measures every card, so the last one is kept until something changes.
    int heightForWidth(int width) const override {
        // A width of -1 marks no cached answer; the arrangement here only measures and moves
        // nothing.
        if (width != m_hfwWidth) {
            m_hfwHeight = arrange(QRect(0, 0, width, 0), false);
            m_hfwWidth = width;
        }
        return m_hfwHeight;
    }
    void invalidate() override {
        // Any change that invalidates the layout also forgets the cached height.
        m_hfwWidth = -1;
        QLayout::invalidate();
    }
    QSize sizeHint() const override {
        // Measured at the parent's current width, at least 1 so a grid not yet sized still gets an
        // answer.
        const int width = parentWidget() ? parentWidget()->width() : 0;
        return {0, heightForWidth(std::max(width, 1))};
    }
    // Zero, so the grid never forces a minimum size on the scroll page.
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // The same arrangement that measured the height now places each item.
        arrange(rect, true);
    }

private:
    // Places the items (when `apply`) and answers the height they take at the rectangle's width.
    int arrange(const QRect& rect, bool apply) const {
        const int gap = spacing();
        // Equal cell widths after the gaps: 1000 px wide with 3 columns gives (1000 - 16) / 3 =
        // 328, at x 0, 336 and 672; at least 1 px on a very narrow rectangle.
        const int cell = std::max(1, (rect.width() - gap * (m_columns - 1)) / m_columns);
        int y = rect.y();
        for (qsizetype at = 0; at < m_items.size(); at += m_columns) {
            // The last row may be short: 5 cards in 2 columns end with a row of one card, still
            // one cell wide.
            const qsizetype end = std::min<qsizetype>(at + m_columns, m_items.size());
            int tall = 0;
            for (qsizetype i = at; i < end; ++i) {
                QLayoutItem* item = m_items[i];
                // The row is as tall as its tallest card measured at the cell width, or by size
                // hint for items without height-for-width.
                tall =
                    std::max(tall, item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height());
            }
            if (apply)
                for (qsizetype i = at; i < end; ++i)
                    m_items[i]->setGeometry(QRect(rect.x() + int(i - at) * (cell + gap), y, cell, tall));
            y += tall + gap;
        }
        // The trailing gap is dropped: rows 200 and 180 tall give 200 + 8 + 180 = 388; no items
        // give 0.
        return m_items.isEmpty() ? 0 : y - gap - rect.y();
    }

    QList<QLayoutItem*> m_items;
    int m_columns = 1;
    mutable int m_hfwWidth = -1;
    mutable int m_hfwHeight = 0;
};

_ShopGrid::_ShopGrid(QWidget* parent) : QWidget(parent) {
    m_rows = new Rows(this);
    // Crossing between wide and narrow layouts recomputes the columns without waiting for a
    // resize.
    onWideChanged(this, [this](bool wide) { place(columnsFor(width(), wide)); });
}

int _ShopGrid::columnsFor(int width, bool wide) {
    // Narrow layouts always use one column; wide ones use three from 1100 px and two below.
    if (!wide) return 1;
    return width >= 1100 ? 3 : 2;
}

void _ShopGrid::setCards(const QList<_ShopCard*>& cards) {
    // The old cards go (those not handed over again).
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        auto* card = qobject_cast<_ShopCard*>(item->widget());
        if (card && !cards.contains(card)) delete card;
        delete item;
    }
    m_cards = cards;
    for (_ShopCard* card : std::as_const(m_cards)) {
        // Cards made without the grid as parent are moved under it; a widget given a new parent
        // becomes hidden, hence the show() loop at the end.
        if (card->parentWidget() != this) card->setParent(this);
        m_rows->addWidget(card);
    }
    // Zero matches no column count, so place() always runs and sets the new cards' compact state
    // and the layout's columns.
    m_columns = 0;
    place(columnsFor(width(), isWideLayout(this)));
    for (_ShopCard* card : std::as_const(m_cards)) card->show();
}

void _ShopGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // place() returns at once when the new width keeps the same column count.
    place(columnsFor(width(), isWideLayout(this)));
}

void _ShopGrid::place(int columns) {
    if (columns == m_columns) return;
    m_columns = columns;
    // Only rows of two or more cards get the stretch that pushes the buttons to the bottom, so
    // buttons line up across a row.
    for (_ShopCard* card : std::as_const(m_cards)) card->setCompact(columns > 1);
    m_rows->setColumns(columns);
}

// ---- the branch sheet

_BranchForm::_BranchForm(std::optional<Json> branch, QWidget* parent) : QWidget(parent) {
    // An absent record leaves m_branch unset and every field starts empty.
    if (branch) m_branch = asMap(*branch);
    const bool add = adding();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The fields scroll; the button row under them stays in view.
    auto* frame = new FormFrame;
    frame->setPadding({16, 8, 16, 16});
    outer->addWidget(frame);
    QVBoxLayout* col = frame->body();
    col->setSpacing(0);

    m_title = new KitText(add ? QStringLiteral("New branch") : QStringLiteral("Edit branch"), TextStyle{20, 700});
    col->addWidget(m_title);
    col->addSpacing(16);
    m_message = new FormMessage;
    col->addWidget(m_message);

    // Reads a text field of the edited record, or empty when there is none.
    const auto text = [this](const char* key) { return m_branch ? asStr(m_branch->value(key, Json())) : QString(); };
    m_name = new FormField(QStringLiteral("Branch name"));
    m_name->setHint(QStringLiteral("For example Gulberg Branch"));
    // At most 120 characters for the name and 30 for each phone.
    m_name->lineEdit()->setMaxLength(120);
    branchLeadIcon(m_name, QStringLiteral("storefront"));
    m_name->setText(text("name"));
    col->addWidget(m_name);
    col->addSpacing(12);

    m_phone = new FormField(QStringLiteral("Phone"));
    m_phone2 = new FormField(QStringLiteral("Second phone (optional)"));
    for (FormField* f : {m_phone, m_phone2}) {
        // The phone keyboard, without refusing how people write numbers (dashes, brackets).
        f->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        f->lineEdit()->setMaxLength(30);
    }
    m_phone->setText(text("phone"));
    m_phone2->setText(text("phone2"));
    col->addWidget(new TileRow({m_phone, m_phone2}, 12));
    if (add) {
        col->addSpacing(4);
        m_phoneHint = new KitText(QStringLiteral("Empty: the main shop phone"), TextStyle{12, 400, 0, 0, branchMuted});
        col->addWidget(m_phoneHint);
    }
    col->addSpacing(12);
    m_address = new FormField(QStringLiteral("Address"));
    m_address->setLines(2, 255);
    m_address->setText(text("address"));
    col->addWidget(m_address);

    if (add) {
        col->addSpacing(8);
        auto* row = new QHBoxLayout;
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* label =
            new KitText(QStringLiteral("Copy products and categories from the main shop"), TextStyle{14, 600});
        label->setFit(KitText::Fit::Wrap);
        auto* sub =
            new KitText(QStringLiteral("Names, prices and units are copied. Stock is not: each branch buys its own."),
                        TextStyle{12, 400, 0, 0, branchMuted});
        sub->setFit(KitText::Fit::Wrap);
        words->addWidget(label);
        words->addWidget(sub);
        row->addLayout(words, 1);
        // On by default; the switch exists only when adding, and body() sends copy_products only
        // then.
        m_copy = new KitSwitch;
        m_copy->setChecked(true);
        row->addWidget(m_copy, 0, Qt::AlignVCenter);
        col->addLayout(row);
    }

    col->addSpacing(16);
    // Save runs as a detached coroutine; save() itself ignores presses while one is running.
    m_save = new BusyButton(
        QStringLiteral("Save"), [this] { startDetached(save()); }, false, QStringLiteral("check"));
    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), &outlinedButtonStyle);
    m_cancel->setOnPressed([this] {
        // Cancel does nothing during a save; otherwise it dismisses the nearest enclosing sheet,
        // if any.
        if (m_saving) return;
        if (auto* sheet = findAncestor<AppSheet>(this)) sheet->dismiss();
    });
    frame->setActions(new FormActions({m_save, m_cancel}));
    col->addStretch(1);
    // Enter in the name saves, as the save button does.
    connect(m_name, &FormField::submitted, this, [this] { startDetached(save()); });
    // Only a new branch's name takes the focus on open.
    if (add) m_name->lineEdit()->setFocus();
}

Json _BranchForm::body() const {
    // Every text is trimmed, so "  Gulberg Branch " is sent as "Gulberg Branch"; copy_products is
    // added only for a new branch.
    Json body = Json::object();
    body["name"] = m_name->text().trimmed();
    body["address"] = m_address->text().trimmed();
    body["phone"] = m_phone->text().trimmed();
    body["phone2"] = m_phone2->text().trimmed();
    if (adding()) body["copy_products"] = m_copy->isChecked();
    return body;
}

void _BranchForm::setSaving(bool on) {
    // The flag blocks a second save and the cancel button while the request runs.
    m_saving = on;
    m_save->setBusy(on);
    m_cancel->setEnabled(!on);
}

QCoro::Task<> _BranchForm::save() {
    // A save already running makes a second call return at once.
    if (m_saving) co_return;
    // A name under two characters after trimming stops here and shows the example name as the
    // message; nothing is sent.
    if (m_name->text().trimmed().size() < 2) {
        m_message->set(QStringLiteral("For example Gulberg Branch"));
        co_return;
    }
    m_message->set(QString());
    const Json sent = body();
    const bool add = adding();
    // A new branch is posted to /branches; an edit is put to /branches/<id>, for example
    // /branches/42.
    const QString path = add ? QStringLiteral("/branches")
                             : QStringLiteral("/branches/") + branchIdText(asInt(m_branch->value("id", Json())));
    // The lambda captures the path and body by value, so it holds no reference to the form.
    std::function<QCoro::Task<Json>()> request = [add, path, sent] {
        return add ? ApiClient::instance().remotePost(path, sent) : ApiClient::instance().remotePut(path, sent);
    };
    ActionSteps steps;
    // busy receives the on or off state of the request and mirrors it on the form.
    steps.busy = [this](bool on) { setSaving(on); };
    // The service's words, shown as they come; the typed values stay.
    steps.showError = [this](const QString& sentence) {
        m_message->set(sentence, false, false);
        revealWidget(m_message);
    };
    auto running = runAction<Json>(this, request, steps);
    co_await std::move(running);
}

// ---- the page

QString BranchesScreen::_when(const QDateTime& time) {
    // A 12-hour time after the date: hour 0 gives 12 am, 12:30 gives "12:30 pm", 13:05 gives "1:05
    // pm"; minutes are padded to two digits.
    const int hour = time.time().hour();
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return Fmt::date(Fmt::ymd(time)) + QStringLiteral(", ") + QString::number(h12) + QLatin1Char(':') +
           QStringLiteral("%1").arg(time.time().minute(), 2, 10, QLatin1Char('0')) +
           (hour < 12 ? QStringLiteral(" am") : QStringLiteral(" pm"));
}

// Whole amounts in the session's currency.
QString BranchesScreen::_money(const Json& value) { return Fmt::moneyWhole(value, Session::instance().currency()); }

Json BranchesScreen::_shops(const Json& answer) { return chainShops(answer); }

BranchesScreen::BranchesScreen(QWidget* parent) : PageFrame(QStringLiteral("Branches"), parent) {
    // Two pages stacked on the body: the offline notice boxed with its margins, and the online
    // list; sync() picks one.
    m_stack = new QStackedLayout(body());
    auto* offlineBox = new QWidget;
    auto* offlineCol = new QVBoxLayout(offlineBox);
    offlineCol->setContentsMargins(24, 24, 24, 24);
    m_offline =
        new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("Branches need an Online plan."),
                       QStringLiteral("Each branch keeps its own products, stock, sales, customers and staff."));
    offlineCol->addWidget(m_offline, 1);
    m_stack->addWidget(offlineBox);

    m_online = new QWidget;
    m_stack->addWidget(m_online);
    auto* onlineCol = new QVBoxLayout(m_online);
    onlineCol->setContentsMargins(0, 0, 0, 0);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listBox = new QWidget;
    auto* list = new QVBoxLayout(listBox);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    m_intro = new KitText(QStringLiteral("Each branch keeps its own products, stock, sales, customers and staff."),
                          TextStyle{13, 400, 0, 0, branchMuted});
    m_intro->setFit(KitText::Fit::Wrap);
    list->addWidget(m_intro);
    list->addSpacing(12);
    m_grid = new _ShopGrid;
    list->addWidget(m_grid);

    // The add action is shared by three buttons and holds only a guarded pointer, so a press after
    // the page is gone starts nothing.
    QPointer<BranchesScreen> self(this);
    auto add = [self] {
        if (self) startDetached(self->_edit(std::nullopt));
    };
    m_noneBox = new QWidget;
    auto* noneCol = new QVBoxLayout(m_noneBox);
    noneCol->setContentsMargins(0, 8, 0, 0);
    auto* noneAdd = new KitButton(QStringLiteral("Add branch"), QStringLiteral("add_business"), &filledButtonStyle);
    noneAdd->setOnPressed(add);
    m_none = new AppCard(new EmptyState(QStringLiteral("storefront"), QStringLiteral("No branches yet"),
                                        QStringLiteral("Add a branch for each of your other shops. Open any branch "
                                                       "from here and work in it like your main shop."),
                                        noneAdd));
    noneCol->addWidget(m_none);
    list->addWidget(m_noneBox);
    m_noneBox->hide();

    auto* page = new QWidget;
    auto* pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(12, 12, 12, 96);  // room under the end for the floating button
    pageCol->addWidget(new Constrained(listBox));
    pageCol->addStretch(1);
    scroll->setWidget(page);
    // Both transparent so the colour behind the scroll area shows through.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);

    // Loads the list into the scroll area and hands each answer to apply(); reload() runs the same
    // loader again.
    m_view = new AsyncView<Json>(
        []() -> QCoro::Task<Json> {
            auto call = ApiClient::instance().remoteGet(QStringLiteral("/branches"));
            co_return asMap(co_await call);
        },
        scroll, [this](const Json& answer) { apply(answer); });
    onlineCol->addWidget(m_view, 1);

    // Two ways to add: a button in the top bar for wide layouts and a floating one for narrow;
    // sync() shows exactly one while online.
    m_add = new WebButton(QStringLiteral("Add branch"), QStringLiteral("add_business"), add);
    bar()->addAction(m_add);
    m_fab = new FloatingButton(QStringLiteral("Add branch"), QStringLiteral("add_business"), add, body());

    // Switching online mode or crossing the wide width updates which page and which add button
    // show.
    connect(&Session::instance(), &Session::modeChanged, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
}

void BranchesScreen::retranslate() {}

void BranchesScreen::sync() {
    const bool online = Session::instance().isOnlineMode();
    // The offline notice sits in its box, so the box, its parent, is the page to show.
    m_stack->setCurrentWidget(online ? m_online : m_offline->parentWidget());
    const bool wide = isWideLayout(this);
    m_add->setVisible(online && wide);
    m_fab->setVisible(online && !wide);
    // Raised so it stays drawn above the pages in the body.
    if (m_fab->isVisible()) m_fab->raise();
}

void BranchesScreen::apply(const Json& answer) {
    // The shop whose id equals current_id is marked as the one you are in.
    const qint64 current = asInt(answer.value("current_id", Json()));
    QPointer<BranchesScreen> self(this);
    // Each card action holds a guarded pointer to the page and starts the matching coroutine
    // detached, so a press after the page is gone does nothing.
    _ShopCard::Actions actions{
        .open =
            [self](const Json& s) {
                if (self) startDetached(self->_open(s));
            },
        .close =
            [self](const Json& s) {
                if (self) startDetached(self->_close(s));
            },
        .reopen =
            [self](const Json& s) {
                if (self) startDetached(self->_reopen(s));
            },
        .edit =
            [self](const Json& s) {
                if (self) startDetached(self->_edit(s));
            },
    };
    QList<_ShopCard*> cards;
    for (const Json& shop : _shops(answer)) {
        auto* card = new _ShopCard(shop, asInt(shop.value("id", Json())) == current, actions);
        // A reload during a running action gives new cards, so they take over the busy id and keep
        // its spinner.
        card->setBusyId(m_busyId);
        cards << card;
    }
    m_grid->setCards(cards);
    // The empty card depends on the "branches" list alone, not on the cards drawn.
    m_noneBox->setVisible(asList(answer.value("branches", Json())).empty());
}

void BranchesScreen::setBusyId(qint64 id) {
    // Stored so cards built by a later apply() start in the same state.
    m_busyId = id;
    for (_ShopCard* card : m_grid->cards()) card->setBusyId(id);
}

QCoro::Task<> BranchesScreen::_open(Json shop) {
    QPointer<BranchesScreen> self(this);
    // Every card shows the move as busy until openShop() finishes; afterwards the page may be
    // gone, so the busy id is cleared only if it still exists.
    setBusyId(asInt(shop.value("id", Json())));
    auto moving = openShop(this, asInt(shop.value("id", Json())), asStr(shop.value("name", Json())));
    co_await moving;
    if (self) setBusyId(0);
}

QCoro::Task<> BranchesScreen::_close(Json shop) {
    QPointer<BranchesScreen> self(this);
    const QString name = asStr(shop.value("name", Json()));
    // Asks first with a danger button; a refusal or a page closed meanwhile ends here with nothing
    // sent.
    auto asking = confirmDialog(this, kasro::tr(QStringLiteral("Close {name}?"), Json{{"name", toStd(name)}}),
                                QStringLiteral("Its records stay and can be viewed, but nothing new can be added "
                                               "while it is closed. You can reopen it at any time."),
                                QStringLiteral("Close branch"), {.danger = true});
    const bool ok = co_await asking;
    if (!ok || !self) co_return;
    const qint64 id = asInt(shop.value("id", Json()));
    auto acting = _act(id, QStringLiteral("/branches/") + branchIdText(id) + QStringLiteral("/close"));
    co_await acting;
}

QCoro::Task<> BranchesScreen::_reopen(Json shop) {
    const qint64 id = asInt(shop.value("id", Json()));
    auto acting = _act(id, QStringLiteral("/branches/") + branchIdText(id) + QStringLiteral("/reopen"));
    co_await acting;
}

QCoro::Task<> BranchesScreen::_act(qint64 id, QString path) {
    QPointer<BranchesScreen> self(this);
    // Marks this shop busy on every card for the whole call and the reload after it.
    setBusyId(id);
    std::optional<QString> refused;
    try {
        auto call = ApiClient::instance().remotePost(path, Json::object());
        co_await call;
    } catch (const ApiException& e) {
        // The service's refusal becomes a toast once the call is over.
        refused = e.message;
    } catch (...) {
        // Any other failure clears the busy state, if the page still exists, and goes on to the
        // caller.
        if (self) setBusyId(0);
        throw;
    }
    if (!self) co_return;
    if (!refused) {
        // If the generation moved on by exactly one and that load ended with an error, its message
        // becomes the toast: 4 before and 5 after with an error gives the toast, 6 after gives
        // none.
        const qint64 before = m_view->generation();
        auto reloading = m_view->reload(false);
        co_await reloading;
        if (!self) co_return;
        // A failed quiet reload keeps the list; its reason shows as a toast.
        if (m_view->generation() == before + 1 && m_view->error()) refused = m_view->error()->message;
    }
    // One toast at most, then the busy state ends.
    if (refused) showToast(this, *refused, {.error = true});
    setBusyId(0);
}

QCoro::Task<> BranchesScreen::_edit(std::optional<Json> branch) {
    QPointer<BranchesScreen> self(this);
    const bool add = !branch.has_value();
    // Each opening of the sheet builds a fresh form from the record, or an empty one for a new
    // branch.
    const std::function<QWidget*(AppSheet*)> build = [branch](AppSheet*) -> QWidget* {
        return new _BranchForm(branch);
    };
    auto sheet = showAppSheet<bool>(this, build, {.maxWidth = 560});
    const std::optional<bool> saved = co_await sheet;
    // Only an answer of true counts as saved; an empty answer or false adds no toast and no
    // reload.
    if (!self || !saved || !*saved) co_return;
    showToast(this,
              add ? QStringLiteral("Branch added. Open it from here to work in it.") : QStringLiteral("Branch saved"));
    // The list reloads quietly so the edited or new shop shows.
    auto reloading = m_view->reload(false);
    co_await reloading;
}

}  // namespace kasro
