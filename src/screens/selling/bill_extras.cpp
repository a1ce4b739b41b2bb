/*
 * Builds the pieces around a bill being sold: the list of held bills, the table picker, the
 * add-ons picker and the extras under one bill line (weight chips, serial field, kitchen note).
 * Each sheet is opened through showAppSheet with a builder that creates a panel. The panel works
 * on the shared Bill or on the BillBook, and closes the sheet with closeWith(true) once a choice
 * is made. RatioTileGrid reports a height for each width, and FitScroll asks for that height up to
 * a cap, so tile lists grow until the cap and then scroll. Panels rebuild or resync when the book
 * or cart emits changed, and language and theme callbacks refresh their text and painting.
 */
#include "screens/selling/bill_extras.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/halls.h"
#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"

namespace kasro {

namespace bill_extras {

// A scroll area as tall as its content, up to a cap; beyond that it scrolls.
class FitScroll : public QScrollArea {
public:
    // The content is watched by an event filter so that its own relayouts and resizes change the
    // height this area asks for. The horizontal bar is off, so only vertical scrolling happens,
    // and both backgrounds are left unfilled so the panel behind shows through.
    FitScroll(QWidget* content, int cap, QWidget* parent = nullptr) : QScrollArea(parent), m_cap(cap) {
        setWidget(content);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        content->installEventFilter(this);
    }
    QSize sizeHint() const override { return {widget()->sizeHint().width(), contentHeight()}; }
    // A zero minimum width lets layouts narrow the area. Its minimum height is the capped content
    // height, so a layout cannot squeeze rows out of view below the cap.
    QSize minimumSizeHint() const override { return {0, contentHeight()}; }
    // Callers use this after changing the content in ways the filter may not see, such as toggling
    // visibility in HeldBillsPanel::rebuild.
    void refit() { updateGeometry(); }

protected:
    // New content (tiles, rows) changes the height this area asks for.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    // Only a change of width matters, because the content height is computed for a width. Reacting
    // to height changes would feed back into the geometry this area itself requests.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) updateGeometry();
    }

private:
    int contentHeight() const {
        QWidget* w = widget();
        // The whole width: within the cap no scroll bar takes a part of it.
        const int width = this->width() > 0 ? this->width() : w->sizeHint().width();
        // For example, content needing 600 px under a cap of 420 gives 420, and the rest scrolls;
        // content needing 300 px gives 300, with no scrolling.
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        return std::min(h, m_cap);
    }
    int m_cap;
};

// Muted small text at 12.5 px and weight 400. Unlike dataText, the English given here stays open
// to translation.
KitText* mutedText(const QString& english, double px = 12.5) {
    auto* text = new KitText(english, TextStyle{px, 400, 0, 1.3, &AppColors::muted});
    return text;
}

// Data (names, amounts): shown as it is, never looked up for translation.
KitText* dataText(const QString& text, const TextStyle& style) {
    // The text is set only after translation is turned off, so a name or amount is never treated
    // as a lookup key.
    auto* t = new KitText(QString(), style);
    t->setTranslated(false);
    t->setText(text);
    return t;
}

KitText* titleText(const QString& english) { return new KitText(english, TextStyle{18, 700}); }

// A teal, 36 px high button style, used for the "+ Add-ons" button on a line.
ButtonStyle tonalStyle() {
    ButtonStyle s;
    s.background = &AppColors::teal50;
    s.foreground = &AppColors::teal800;
    s.minimumSize = {0, 36};
    s.paddingH = 12;
    s.fontPx = 13;
    return s;
}

// An icon-only square of at least 40 by 40. The icon gap is 0 because there is no label beside the
// icon.
ButtonStyle removeIconStyle() {
    ButtonStyle s;
    s.foreground = &AppColors::redInk;
    s.minimumSize = {40, 40};
    s.paddingH = 8;
    s.iconGap = 0;
    s.iconPx = 22;
    return s;
}

// A dense one-line field with a leading icon, drawn like the kit's search field.
class FieldBox : public QWidget {
public:
    // The line edit has no frame and a transparent stylesheet, so only the rounded box painted
    // below is visible. The filter on the edit exists because the border colour depends on the
    // edit's focus, which the box does not otherwise hear about.
    FieldBox(const Icon& icon, int maxLength) {
        setFixedHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(8);
        row->addWidget(new IconGlyph(icon, 18, &AppColors::muted, this));
        m_edit = new QLineEdit(this);
        m_edit->setFrame(false);
        m_edit->setFont(uiFont(13.5));
        m_edit->setMaxLength(maxLength);
        m_edit->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"));
        m_edit->installEventFilter(this);
        row->addWidget(m_edit, 1);
        onThemeChanged(this, [this] { update(); });
    }
    QLineEdit* edit() const { return m_edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = m_edit->hasFocus();
        const double w = focused ? 1.4 : 1.0;
        p.setPen(QPen(focused ? AppColors::teal700() : AppColors::line(), w));
        p.setBrush(AppColors::panel());
        // The rectangle is inset by half the pen width, so the 1.0 or 1.4 px focus stroke stays
        // inside the widget instead of being clipped at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
    }

private:
    QLineEdit* m_edit;
};

using FlowRow = kasro::FlowRow;

// Toasted as an error when BillBook::resume refuses to bring a held bill back.
const QString kHoldFull = QStringLiteral("Up to 10 bills can be open. Save or close one first.");

}  // namespace bill_extras

// Below 1000 the grams are shown as they are, so 500 gives "500 g". From 1000 up the value is
// divided into kilograms and formatted by Fmt::qty, so 1500 is passed on as 1.5 before " kg" is
// added.
QString quickWeightLabel(int grams) {
    if (grams < 1000) return QString::number(grams) + QStringLiteral(" g");
    return Fmt::qty(Json(grams / 1000.0)) + QStringLiteral(" kg");
}

// ---- Holding a bill

void holdBill(QWidget* context, const Bill& cart, BillBook& book) {
    // A null or empty cart is never held. When the book refuses, no toast is shown either.
    if (!cart || cart->isEmpty()) return;
    if (!book.hold(cart)) return;
    showToast(context, QStringLiteral("Bill put on hold. Find it under On hold."));
}

// ---- Held bills

HeldBillsPanel::HeldBillsPanel(BillBook& book, AppSheet* sheet, QWidget* parent)
    : QWidget(parent),
      m_book(book),
      m_sheet(sheet),
      m_currency(Session::instance().currency()),
      m_taxPercent(Session::instance().taxPercent()) {
    // Currency and tax percent are read once, in the initializer list. detailOf uses those stored
    // values for every rebuild.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(4);
    col->addWidget(bill_extras::titleText(QStringLiteral("Bills on hold")));
    col->addWidget(bill_extras::mutedText(
        QStringLiteral("Resume a bill to finish it. They stay here until you resume or remove them.")));
    col->addSpacing(8);
    m_list = new QWidget;
    auto* listCol = new QVBoxLayout(m_list);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(0);
    // The list sits in a FitScroll capped at 420 px. m_empty takes its place when nothing is held.
    m_scroll = new bill_extras::FitScroll(m_list, 420);
    col->addWidget(m_scroll);
    m_empty = new KitText(QStringLiteral("No bill is on hold"), TextStyle{14, 600, 0, 0, &AppColors::muted});
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(96);
    col->addWidget(m_empty);
    // Titles contain translated text (the walk-in name, "items"), so a language change rebuilds
    // the rows just as a book change does.
    connect(&m_book, &BillBook::changed, this, [this] { rebuild(); });
    onLangChanged(this, [this] { rebuild(); });
    rebuild();
}

// A blank or whitespace-only name falls back to the translated walk-in text. The table is appended
// only when the bill has a table and tables are on in the session.
QString HeldBillsPanel::titleOf(const CartModel& bill) {
    QString name = bill.customerName().trimmed();
    if (name.isEmpty()) name = kasro::tr(walkInCustomerText());
    if (!bill.table().isEmpty() && Session::instance().tablesOn())
        name += QStringLiteral(" · ") + CartModel::tableTextOf(bill.room(), bill.table());
    return name;
}

QString HeldBillsPanel::detailOf(const CartModel& bill) const {
    // heldAt is in milliseconds since the epoch and is shown in local time. The count is the
    // number of lines, not the sum of their quantities, and the total includes the stored tax
    // percent.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(bill.heldAt()).toLocalTime();
    return kasro::tr(QStringLiteral("{n} items"), Json{{"n", qint64(bill.lines().size())}}) + QStringLiteral(" · ") +
           Fmt::money(Json(bill.total(m_taxPercent)), m_currency) + QStringLiteral(" · ") + Fmt::date(Fmt::ymd(at)) +
           QLatin1Char(' ') + at.toString(QStringLiteral("HH:mm"));
}

void HeldBillsPanel::rebuild() {
    auto* listCol = static_cast<QVBoxLayout*>(m_list->layout());
    // Rows are deleted later, not at once, because a rebuild can be set off by the book while a
    // press handler of one of these rows, such as Resume, is still running.
    while (QLayoutItem* item = listCol->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    m_rows.clear();
    const QList<Bill> held = m_book.held();
    bool first = true;
    for (const Bill& bill : held) {
        // Dividers go only between rows, so none sits above the first row or below the last.
        if (!first) listCol->addWidget(new Divider(&AppColors::lineSoft));
        first = false;
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = bill_extras::dataText(titleOf(*bill), TextStyle{14.5, 700});
        title->setFit(KitText::Fit::Elide);
        auto* detail = bill_extras::dataText(detailOf(*bill), TextStyle{12, 400, 0, 0, &AppColors::muted});
        detail->setFit(KitText::Fit::Elide);
        texts->addWidget(title);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* resume = new KitButton(QStringLiteral("Resume"), QStringLiteral("play_arrow"), &filledButtonStyle);
        auto* remove = new KitButton(QString(), QStringLiteral("delete_outline"), bill_extras::removeIconStyle());
        remove->setToolTip(kasro::tr(QStringLiteral("Remove")));
        onLangChanged(remove, [remove] { remove->setToolTip(kasro::tr(QStringLiteral("Remove"))); });
        line->addWidget(resume, 0, Qt::AlignVCenter);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        // The handlers hold only a weak pointer, so a row never keeps a bill alive after the book
        // drops it. A press on a row whose bill is gone does nothing.
        const std::weak_ptr<CartModel> weak = bill;
        resume->setOnPressed([this, weak] {
            if (const Bill b = weak.lock()) resumeBill(b);
        });
        remove->setOnPressed([this, weak] {
            // removeBill waits for a confirmation dialog, so it runs detached rather than blocking
            // the press handler.
            if (const Bill b = weak.lock()) startDetached(removeBill(b));
        });
        listCol->addWidget(row);
        m_rows.append(Row{bill, title, detail, resume, remove});
    }
    m_scroll->setVisible(!held.isEmpty());
    m_empty->setVisible(held.isEmpty());
    // The scroll area's content changed in count and visibility, so its requested height is
    // recomputed here.
    static_cast<bill_extras::FitScroll*>(m_scroll)->refit();
}

// On success the sheet closes with true. On refusal the sheet stays open and an error toast
// explains why.
void HeldBillsPanel::resumeBill(const Bill& bill) {
    if (m_book.resume(bill)) {
        if (m_sheet) m_sheet->closeWith(true);
        return;
    }
    showToast(this, bill_extras::kHoldFull, {.error = true});
}

QCoro::Task<> HeldBillsPanel::removeBill(Bill bill) {
    // The panel can be destroyed while the dialog is open, for example when its sheet closes. The
    // guard is checked after the await, before touching m_book.
    QPointer<HeldBillsPanel> self(this);
    const bool ok = co_await confirmDialog(this, QStringLiteral("Remove this held bill?"),
                                           QStringLiteral("Its items are thrown away. Nothing was sold, so stock "
                                                          "does not change."),
                                           QStringLiteral("Remove"), {.danger = true});
    if (!self || !ok) co_return;
    m_book.dropHeld(bill);
}

QCoro::Task<> showHeldBills(QWidget* context, BillBook& book) {
    // The book is read only by the builder, which runs before the first suspension.
    std::function<QWidget*(AppSheet*)> builder = [&book](AppSheet* sheet) { return new HeldBillsPanel(book, sheet); };
    // The sheet's bool result is not used. Awaiting it only keeps this task alive until the sheet
    // closes.
    co_await showAppSheet<bool>(context, std::move(builder));
}

// ---- Tiles and chips

RatioTileGrid::RatioTileGrid(int maxTile, double ratio, int gap, QWidget* parent)
    : QWidget(parent), m_maxTile(maxTile), m_ratio(ratio), m_gap(gap) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width is switched on so that layouts, and FitScroll, ask heightForWidth for the
    // real width instead of relying on sizeHint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RatioTileGrid::setTiles(const QList<QWidget*>& tiles) {
    // The grid takes over the new tiles by reparenting them and deletes the previous ones later.
    for (QWidget* old : m_tiles) old->deleteLater();
    m_tiles = tiles;
    for (QWidget* t : m_tiles) {
        t->setParent(this);
        t->show();
    }
    updateGeometry();
    // No real resize happens when only the tiles change, so resizeEvent is called directly with
    // the current size to place the new tiles at once.
    QResizeEvent again(size(), size());
    resizeEvent(&again);
}

int RatioTileGrid::columnsFor(int width) const {
    // This picks enough columns that no tile exceeds maxTile. For example, width 400, gap 8 and
    // maxTile 96 give 408/104 = 3.92, rounded up to 4 columns of (400 - 24)/4 = 94 px each. There
    // is at least one column, even at zero width.
    return std::max(1, int(std::ceil(double(width + m_gap) / double(m_maxTile + m_gap))));
}

int RatioTileGrid::heightForWidth(int width) const {
    if (m_tiles.isEmpty()) return 0;
    const int cols = columnsFor(width);
    const double tileW = double(width - m_gap * (cols - 1)) / cols;
    // Rows are a rounded-up division: 10 tiles in 4 columns make 3 rows. With ratio 1.15 each row
    // is 94/1.15 ≈ 81.7 px high, so the height is ceil(3 × 81.7 + 2 × 8) = 262.
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return int(std::ceil(rows * (tileW / m_ratio) + (rows - 1) * m_gap));
}

QSize RatioTileGrid::sizeHint() const {
    // The preferred width fits six tiles of the maximum size with five gaps between them, for
    // example 6 × 96 + 5 × 8 = 616.
    const int w = 6 * m_maxTile + 5 * m_gap;
    return {w, heightForWidth(w)};
}

void RatioTileGrid::resizeEvent(QResizeEvent*) {
    const int width = this->width();
    const int cols = columnsFor(width);
    const double tileW = double(width - m_gap * (cols - 1)) / cols;
    const double tileH = tileW / m_ratio;
    // Tiles are placed row by row from the top left. Tile i goes to row i / cols and column i %
    // cols.
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int r = i / cols;
        const int c = i % cols;
        m_tiles[i]->setGeometry(QRectF(c * (tileW + m_gap), r * (tileH + m_gap), tileW, tileH).toRect());
    }
    // The minimum height keeps the parent layout from giving the grid less room than its rows need
    // at this width.
    setMinimumHeight(heightForWidth(width));
}

// busy only decides the tooltip. The colours come from look, so a tile can be busy and still be
// drawn as Own.
TableTile::TableTile(const QString& name, Look look, bool busy, QWidget* parent)
    : QAbstractButton(parent), m_name(name), m_look(look), m_busy(busy) {
    setCursor(Qt::PointingHandCursor);
    auto tip = [this] {
        setToolTip(m_busy ? kasro::tr(QStringLiteral("Another open or held bill is on this table")) : QString());
    };
    tip();
    onLangChanged(this, tip);
    onThemeChanged(this, [this] { update(); });
}

bool TableTile::event(QEvent* event) {
    // Entering and leaving trigger a repaint because the Free look fills differently under the
    // mouse.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
    return QAbstractButton::event(event);
}

void TableTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1 px border on pixel centres, so it stays sharp and is not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, border, icon, ink;
    switch (m_look) {
        case Look::Own:
            fill = border = AppColors::teal700();
            icon = ink = QColor(Qt::white);
            break;
        case Look::InUse:
            fill = AppColors::amber100();
            border = icon = ink = AppColors::amberInk();
            break;
        case Look::Free:
            fill = underMouse() ? AppColors::teal50() : AppColors::panel();
            border = AppColors::line();
            icon = AppColors::teal700();
            ink = AppColors::ink();
            break;
    }
    p.setPen(QPen(border, m_look == Look::InUse ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    // The icon is at most 26 px, or 34% of the box height on small tiles. It sits just above the
    // centre line, and the name starts 6 px below it.
    const double iconPx = std::min(26.0, box.height() * 0.34);
    const QRectF iconRect(box.center().x() - iconPx / 2, box.center().y() - iconPx + 2, iconPx, iconPx);
    paintIcon(p, iconRect, QStringLiteral("event_seat"), iconPx, icon);
    const QFont font = uiFont(13, 700);
    p.setFont(font);
    p.setPen(ink);
    const QRectF nameRect(box.left() + 6, box.center().y() + 6, box.width() - 12, QFontMetrics(font).height());
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(font).elidedText(m_name, Qt::ElideRight, int(nameRect.width())));
    if (m_look == Look::InUse) {
        const QFont small = uiFont(9.5, 700);
        const QString mark = kasro::tr(QStringLiteral("In use"));
        const QFontMetrics fm(small);
        // The "In use" pill hugs the top right corner with a 3 px inset. It is as wide as the text
        // plus 12 px, and 2 px taller than one line.
        const QRectF pill(box.right() - fm.horizontalAdvance(mark) - 12 - 3, box.top() + 3,
                          fm.horizontalAdvance(mark) + 12, fm.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::amberInk());
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setFont(small);
        p.setPen(AppColors::amber100());
        p.drawText(pill, Qt::AlignCenter, mark);
    }
}

// ---- Table sheet

TablePanel::TablePanel(Bill cart, Json halls, QSet<QString> busy, AppSheet* sheet, QWidget* parent)
    : QWidget(parent), m_cart(std::move(cart)), m_halls(std::move(halls)), m_busy(std::move(busy)), m_sheet(sheet) {
    // The hall whose name matches the cart's room is shown first. With no match, m_shown keeps its
    // initial value, and showHall ignores it if it is out of range.
    for (int i = 0; i < int(m_halls.size()); ++i) {
        if (asStr(m_halls[size_t(i)].value("name", Json())) == m_cart->room()) {
            m_shown = i;
            break;
        }
    }
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(4);
    col->addWidget(bill_extras::titleText(QStringLiteral("Choose a table")));
    col->addWidget(bill_extras::mutedText(QStringLiteral("Optional. Leave it for a takeaway or an online order.")));
    col->addSpacing(10);
    // A single hall gets a plain heading. Several halls get checkable chips labelled with the hall
    // name and its table count, in a strip that scrolls sideways and has a fixed height.
    if (m_halls.size() == 1) {
        m_heading = bill_extras::dataText(asStr(m_halls[0].value("name", Json())), TextStyle{15, 700});
        col->addWidget(m_heading);
    } else {
        auto* strip = new QWidget;
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (int i = 0; i < int(m_halls.size()); ++i) {
            const Json& hall = m_halls[size_t(i)];
            auto* chip = new ChoiceChip(asStr(hall.value("name", Json())) + QStringLiteral("  ") +
                                        QString::number(hallTables(hall).size()));
            chip->setCheckable(true);
            connect(chip, &QAbstractButton::clicked, this, [this, i] { showHall(i); });
            row->addWidget(chip);
            m_chips << chip;
        }
        row->addStretch(1);
        auto* chips = new QScrollArea;
        chips->setWidget(strip);
        chips->setWidgetResizable(true);
        chips->setFrameShape(QFrame::NoFrame);
        chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        chips->setFixedHeight(strip->sizeHint().height() + 2);
        chips->viewport()->setAutoFillBackground(false);
        strip->setAutoFillBackground(false);
        col->addWidget(chips);
    }
    col->addSpacing(6);
    // Table tiles are at most 96 px wide and 1.15 times as wide as they are tall, in a scroll area
    // capped at 360 px.
    m_grid = new RatioTileGrid(96, 1.15, 8);
    col->addWidget(new bill_extras::FitScroll(m_grid, 360));
    col->addSpacing(8);
    m_noTable = new KitButton(QStringLiteral("No table"), QStringLiteral("close"), &outlinedButtonStyle);
    m_noTable->setOnPressed([this] {
        // setTable with no arguments clears the bill's table before the sheet closes.
        m_cart->setTable();
        if (m_sheet) m_sheet->closeWith(true);
    });
    col->addWidget(m_noTable, 0, Qt::AlignRight);
    showHall(m_shown);
}

void TablePanel::showHall(int index) {
    // An out-of-range index is ignored, which also keeps fillTiles from indexing past m_halls.
    if (index < 0 || index >= int(m_halls.size())) return;
    m_shown = index;
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setChecked(i == index);
    fillTiles();
}

QList<TableTile*> TablePanel::tiles() const {
    QList<TableTile*> out;
    // The cast holds because fillTiles is the only place that gives tiles to this grid, and it
    // gives only TableTile objects.
    for (QWidget* w : m_grid->tiles()) out << static_cast<TableTile*>(w);
    return out;
}

void TablePanel::fillTiles() {
    const Json& hall = m_halls[size_t(m_shown)];
    const QString hallName = asStr(hall.value("name", Json()));
    QList<QWidget*> tiles;
    for (const QString& table : hallTables(hall)) {
        const bool own = m_cart->room() == hallName && m_cart->table() == table;
        // Busy tables are keyed as "hall|table". The cart's own table takes precedence over busy
        // when the look is chosen.
        const bool busy = m_busy.contains(hallName + QLatin1Char('|') + table);
        const auto look = own ? TableTile::Look::Own : busy ? TableTile::Look::InUse : TableTile::Look::Free;
        auto* tile = new TableTile(table, look, busy);
        // Any tile can be chosen, including one that is in use. The tap sets the hall and table on
        // the cart and closes the sheet.
        connect(tile, &QAbstractButton::clicked, this, [this, hallName, table] {
            m_cart->setTable(hallName, table);
            if (m_sheet) m_sheet->closeWith(true);
        });
        tiles << tile;
    }
    m_grid->setTiles(tiles);
}

QCoro::Task<> pickTableSheet(QWidget* context, Bill cart, BillBook& book) {
    const Json halls = saleHalls();
    // With no cart or no configured halls, no sheet is shown.
    if (!cart || halls.empty()) co_return;
    const QSet<QString> busy = book.busyTables(cart);
    // Capturing by reference holds because these locals live in the coroutine frame, which lasts
    // until the awaited sheet has closed.
    std::function<QWidget*(AppSheet*)> builder = [&](AppSheet* sheet) {
        return new TablePanel(cart, halls, busy, sheet);
    };
    SheetOptions options;
    options.maxWidth = 640;
    co_await showAppSheet<bool>(context, std::move(builder), options);
}

// ---- Add-ons sheet

namespace bill_extras {

class AddonTile : public QAbstractButton {
public:
    // The icon, a name of at most two lines, and the price as currency followed by the number.
    AddonTile(const Json& product, const QString& currency) {
        setCursor(Qt::PointingHandCursor);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(8, 10, 8, 8);
        col->setSpacing(4);
        col->addWidget(ItemIcon::of(product, QStringLiteral("m"), kItemFallbackGlyph, 40), 0, Qt::AlignHCenter);
        auto* name = bill_extras::dataText(asStr(product.value("name", Json())), TextStyle{12.5, 600, 0, 1.2});
        name->setMaxLines(2);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        col->addWidget(name, 1);
        auto* price =
            bill_extras::dataText(currency + QLatin1Char(' ') + Fmt::number(asDouble(product.value("price", Json()))),
                                  TextStyle{12.5, 700, 0, 0, &AppColors::teal800});
        price->setFit(KitText::Fit::Elide);
        price->setAlignment(Qt::AlignCenter);
        col->addWidget(price);
        // Children are made transparent to the mouse, so hovering and clicking anywhere on the
        // tile reach the tile's own button handling.
        for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(underMouse() ? AppColors::teal50() : AppColors::panel());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    bool event(QEvent* event) override {
        // Entering and leaving trigger a repaint because the fill depends on underMouse.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
        return QAbstractButton::event(event);
    }
};

}  // namespace bill_extras

AddonsPanel::AddonsPanel(Bill cart, const QString& name, Json addons, QString currency, AppSheet* sheet,
                         QWidget* parent)
    : QWidget(parent), m_cart(std::move(cart)), m_sheet(sheet) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(4);
    col->addWidget(bill_extras::titleText(QStringLiteral("Add-ons")));
    auto* hint = bill_extras::mutedText(QString());
    // The product name goes in as a parameter of the translated sentence, not as part of the text
    // that is looked up.
    hint->setText(QStringLiteral("Tap what goes with {name}"), Json{{"name", name}});
    col->addWidget(hint);
    col->addSpacing(10);
    // Add-on tiles are at most 140 px wide and slightly taller than wide (ratio 0.95), in an area
    // capped at 420 px.
    auto* grid = new RatioTileGrid(140, 0.95, 8);
    QList<QWidget*> tiles;
    for (const Json& product : asList(addons)) {
        auto* tile = new bill_extras::AddonTile(product, currency);
        // Each tap adds the product once more. The sheet stays open for further taps until Done is
        // pressed.
        connect(tile, &QAbstractButton::clicked, this, [this, product] { tap(product); });
        tiles << tile;
        m_tiles << tile;
    }
    grid->setTiles(tiles);
    col->addWidget(new bill_extras::FitScroll(grid, 420));
    col->addSpacing(8);
    m_done = new KitButton(QStringLiteral("Done"), QString(), &filledButtonStyle);
    m_done->setOnPressed([this] {
        if (m_sheet) m_sheet->closeWith(true);
    });
    col->addWidget(m_done, 0, Qt::AlignRight);
    // Pressing Enter in this panel falls to Done.
    EnterMovesFocus::setDefaultButton(this, m_done);
}

void AddonsPanel::tap(const Json& product) {
    // A refusal is the cart's own sentence; on the desktop the selection tick has no device to play on.
    if (const CartMessage refused = m_cart->add(product)) showToast(this, *refused, {.error = true});
}

QCoro::Task<> pickAddonsSheet(QWidget* context, Bill cart, QString name, BillBook& book) {
    if (!cart) co_return;
    // The add-ons and currency are copied before the sheet is shown, and the builder captures
    // these frame locals by reference.
    const Json addons = book.addons;
    const QString currency = Session::instance().currency();
    std::function<QWidget*(AppSheet*)> builder = [&](AppSheet* sheet) {
        return new AddonsPanel(cart, name, addons, currency, sheet);
    };
    co_await showAppSheet<bool>(context, std::move(builder));
}

// ---- Line extras

bool BillLineExtras::shows(const CartModel& cart, const CartLine& line) {
    // A weight line always shows its extras, even on a quote. A quote otherwise shows none, and
    // other lines show them for serial tracking or the kitchen feature.
    if (line.byWeight()) return true;
    if (cart.quote()) return false;
    if (line.trackSerial) return true;
    return hasFeature(QStringLiteral("kitchen"));
}

BillLineExtras::BillLineExtras(Bill cart, const CartLine& line, BillBook& book, QWidget* parent)
    : QWidget(parent), m_cart(std::move(cart)), m_book(book), m_key(line.key()), m_name(line.name) {
    // The line is later found again by its key, not kept as a reference, because the cart's lines
    // change under this widget.
    m_billId = m_cart ? m_cart->id() : QString();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(6);
    // A hidden widget builds nothing and never connects to the cart's changes.
    if (!m_cart || !shows(*m_cart, line)) {
        hide();
        return;
    }
    const bool quote = m_cart->quote();
    if (line.byWeight()) {
        auto* row = new bill_extras::FlowRow(6);
        // Each chip sets this line's weight in grams. A refusal from the cart is shown as an error
        // toast.
        for (int grams : kQuickWeights) {
            auto* chip = new ChoiceChip(quickWeightLabel(grams));
            connect(chip, &QAbstractButton::clicked, this, [this, grams] {
                if (const CartMessage said = m_cart->setWeight(m_key, grams)) showToast(this, *said, {.error = true});
            });
            row->add(chip);
            m_weights << chip;
        }
        m_weightText = new KitText(QString(), TextStyle{11.5, 400, 0, 0, &AppColors::muted});
        m_weightText->setFit(KitText::Fit::Clip);
        row->add(m_weightText);
        col->addWidget(row);
    }
    if (line.trackSerial && !quote) {
        auto* box = new bill_extras::FieldBox(QStringLiteral("qr_code_scanner"), kSerialTextMax);
        m_serials = box->edit();
        m_serials->setText(line.serials);
        // Each edit is written to the cart at once, and the serial count is refreshed from the
        // field text.
        connect(m_serials, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_cart->setLineSerials(m_key, text);
            syncFromBill();
        });
        col->addWidget(box);
        m_serialCount = new KitText(QString(), TextStyle{11.5, 400, 0, 0, &AppColors::muted});
        col->addWidget(m_serialCount);
    }
    if (hasFeature(QStringLiteral("kitchen")) && !quote) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* box = new bill_extras::FieldBox(QStringLiteral("sticky_note_2"), kKitchenNoteMax);
        m_note = box->edit();
        m_note->setText(line.note);
        connect(m_note, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_cart->setLineNote(m_key, text); });
        row->addWidget(box, 1);
        // The add-ons button appears only when the book has add-ons to offer.
        if (!asList(m_book.addons).empty()) {
            m_addons = new KitButton(QStringLiteral("+ Add-ons"), QString(), bill_extras::tonalStyle());
            m_addons->setOnPressed([this] { startDetached(pickAddonsSheet(this, m_cart, m_name, m_book)); });
            row->addWidget(m_addons);
        }
        col->addLayout(row);
    }
    // Placeholders are translated strings, so they are set again whenever the language changes.
    auto hints = [this] {
        if (m_serials)
            m_serials->setPlaceholderText(kasro::tr(QStringLiteral("Scan or type the serial or IMEI numbers")));
        if (m_note) m_note->setPlaceholderText(kasro::tr(QStringLiteral("Note for the kitchen, e.g. no mayo")));
    };
    hints();
    onLangChanged(this, hints);
    // Any cart change resyncs, so the weight text and serial count follow quantity edits made
    // elsewhere.
    connect(m_cart.get(), &CartModel::changed, this, [this] { syncFromBill(); });
    syncFromBill();
}

std::optional<CartLine> BillLineExtras::currentLine() const {
    // A linear scan by key. It returns nullopt once the line has left the cart, and syncFromBill
    // then changes nothing.
    for (const CartLine& l : m_cart->lines())
        if (l.key() == m_key) return l;
    return std::nullopt;
}

void BillLineExtras::syncFromBill() {
    const std::optional<CartLine> line = currentLine();
    if (!line) return;
    if (m_weightText)
        m_weightText->setText(QStringLiteral("{g} g on this bill"), Json{{"g", Fmt::qty(Json(line->qty))}});
    if (m_serialCount) {
        // The count is taken from the field text and shown only when it is above zero. For
        // example, two serials on a line with quantity 3 read "2 of 3".
        const qsizetype n = CartLine::serialsIn(m_serials->text()).size();
        m_serialCount->setVisible(n > 0);
        m_serialCount->setText(QStringLiteral("Serial / IMEI: {n} of {q}"),
                               Json{{"n", qint64(n)}, {"q", Fmt::qty(Json(line->qty))}});
    }
}

}  // namespace kasro
