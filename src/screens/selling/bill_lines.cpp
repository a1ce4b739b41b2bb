/*
 * Builds the rows that show one bill line on the selling screens, a desktop row and a phone tile
 * sharing one base, plus the quantity stepper, the batch sheet and the totals block. The line
 * actions in bill_line take the shared Bill and a copy of the line, then call the bill's setters;
 * when a setter returns a CartMessage, it shows as an error toast on the row. Quantities live in
 * base units and are shown divided by lineSize, the size of the chosen pack level. Each row's sync
 * rebuilds its texts from m_line and ends in syncShared, which also creates or drops the extras
 * block. The dialogs and sheets are awaited, so each action holds its row through a QPointer and
 * does nothing if the row went away meanwhile.
 */
#include "screens/selling/bill_lines.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/selling/bill_extras.h"
#include "screens/selling/selling_common.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/paint_button.h"

namespace kasro {

namespace bill_lines {

// A square or round button with a tinted face and a primary icon.
PaintButton* iconButton(const QString& icon, int size, bool round, std::function<QColor()> face = {},
                        std::function<QColor()> ink = {}) {
    // With no colors given, the face is light teal and the ink dark teal. Both stay functions that
    // the painter calls on every paint, so a theme change repaints with the new colors.
    if (!face) face = [] { return AppColors::teal50(); };
    if (!ink) ink = [] { return AppColors::teal700(); };
    return new PaintButton(QSize(size, size), [icon, round, face, ink](QPainter& p, const QAbstractButton* b) {
        const QRectF r = QRectF(b->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        QColor bg = face();
        // A disabled button keeps its shape but gets a half-transparent face and a muted icon;
        // hovering darkens the face by 6%.
        if (!b->isEnabled()) bg.setAlphaF(0.5);
        p.setBrush(b->underMouse() ? bg.darker(106) : bg);
        // Round gives a radius of half the height, which makes a circle for a square button;
        // otherwise the corners are 8 px.
        const double radius = round ? r.height() / 2 : 8;
        p.drawRoundedRect(r, radius, radius);
        // The icon is 55% of the button's height, centered: a 32 px button gets a 17.6 px icon.
        const double px = r.height() * 0.55;
        paintIcon(p, QRectF(r.center().x() - px / 2, r.center().y() - px / 2, px, px), icon, px,
                  b->isEnabled() ? ink() : AppColors::muted());
    });
}

// Text in a bordered box (the quantity and price boxes); the text is the button's text.
PaintButton* boxButton(std::function<QColor()> ink, std::function<QColor()> face, int height) {
    // The 60 px width is only the first size hint; sizeToText replaces it once the text is set.
    return new PaintButton(QSize(60, height), [ink, face](QPainter& p, const QAbstractButton* b) {
        const QRectF r = QRectF(b->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(face());
        p.drawRoundedRect(r, 8, 8);
        p.setFont(uiFont(14, 700));
        p.setPen(ink());
        p.drawText(b->rect(), Qt::AlignCenter, b->text());
    });
}

// The width is the text's advance plus 20 px of padding, but never under minWidth. A 30 px text
// with minWidth 48 gets max(48, 50) = 50. It measures with the same 14/700 font that boxButton
// paints with, so the text fits the box.
void sizeToText(PaintButton* b, int height, int minWidth) {
    const QFontMetrics fm(uiFont(14, 700));
    b->setSizeHintOf(QSize(std::max(minWidth, fm.horizontalAdvance(b->text()) + 20), height));
}

// An empty message shows nothing, and so does a null row; anything else becomes an error toast on
// the row.
void toastIf(QWidget* row, const CartMessage& message) {
    if (message && row) showToast(row, *message, {.error = true});
}

// The price of one chosen level, rounded to cents: 0.125 per unit × lineSize 3 = 0.375 → 37.5 →
// rounds to 38 → 0.38.
double perLevel(const CartLine& line) { return std::round(line.price * double(line.lineSize) * 100.0) / 100.0; }

// Returns the level name untranslated; callers pass it through kasro::tr themselves.
QString levelName(const CartLine& line) { return Fmt::levelOfSize(line.levels(), line.lineSize).name(); }

// The warning color only marks a hand-set price for users who hold the sale.price right; everyone
// else sees the caller's color.
QColor priceInk(const CartLine& line, const QColor& otherwise) {
    return Session::instance().can(QStringLiteral("sale.price")) && line.priceSetByHand() ? AppColors::warnDeep()
                                                                                          : otherwise;
}

}  // namespace bill_lines

// ---- Batches

QString batchLabel(const CartBatch& batch) {
    // A blank batch number reads "No batch no"; otherwise the label is "Batch" followed by the
    // number.
    QString out = batch.batchNo.trimmed().isEmpty() ? kasro::tr(QStringLiteral("No batch no"))
                                                    : kasro::tr(QStringLiteral("Batch")) + " " + batch.batchNo;
    // Only the first ten characters are parsed, so an ISO date-time counts by its date part. A
    // blank or unparsable expiry reads "no expiry"; a valid one is formatted from the full string
    // by Fmt::date.
    const QDate expiry = QDate::fromString(batch.expiry.left(10), Qt::ISODate);
    if (batch.expiry.trimmed().isEmpty() || !expiry.isValid())
        out += ", " + kasro::tr(QStringLiteral("no expiry"));
    else
        out += ", " + kasro::tr(QStringLiteral("exp")) + " " + Fmt::date(batch.expiry);
    return out;
}

// The sheet closes with a two-item list: a flag for "add as another line" and the batch uid. A
// dismissed sheet, or any result that is not exactly two items, yields nullopt.
QCoro::Task<std::optional<BatchPick>> pickBatchSheet(QWidget* context, CartLine line) {
    // The builder captures the line by value because the sheet runs it later, after this call has
    // started waiting.
    std::function<QWidget*(AppSheet*)> builder = [line](AppSheet* sheet) {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("batchSheet"));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(20, 16, 20, 16);
        col->setSpacing(6);
        // Kept as the English template with its name, so a language change retranslates it.
        auto* title = new KitText(QString(), TextStyle{17, 700});
        title->setObjectName(QStringLiteral("batchSheetTitle"));
        title->setText(QStringLiteral("Batches of {name}"), Json{{"name", line.name.toStdString()}});
        title->setMaxLines(2);
        col->addWidget(title);
        col->addWidget(
            new KitText(QStringLiteral("Tap a batch to sell this line from it. Plus adds it as another line."),
                        TextStyle{12.5, 400, 0, 0, [] { return AppColors::muted(); }}));
        const QString currency = Session::instance().currency();
        const PackLevels levels = line.levels();
        // Clicks use a guarded pointer, so a tap that arrives after the sheet is gone does
        // nothing.
        QPointer<AppSheet> s(sheet);
        for (const CartBatch& b : line.batches) {
            // A batch is marked as current only when the line has a batchUid that equals this
            // batch's uid. A line with no batchUid marks none.
            const bool current = line.batchUid && *line.batchUid == b.uid;
            auto* row = new PaintButton(QSize(300, 56), [b, current, levels, line, currency](QPainter& p,
                                                                                             const QAbstractButton* w) {
                const QRectF r = QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                p.setPen(QPen(current ? AppColors::teal700() : AppColors::line(), 1));
                p.setBrush(current ? AppColors::teal50() : (w->underMouse() ? AppColors::bg() : AppColors::panel()));
                p.drawRoundedRect(r, 10, 10);
                paintIcon(p, QRectF(10, r.center().y() - 10, 20, 20),
                          current ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                          20, current ? AppColors::teal700() : AppColors::muted());
                // The text area leaves 40 px on the left for the radio icon and 150 px on the
                // right for the price and the plus button.
                const QRect text = w->rect().adjusted(40, 8, -150, -8);
                p.setFont(uiFont(13.5, 700));
                p.setPen(AppColors::ink());
                p.drawText(text, Qt::AlignLeft | Qt::AlignTop, batchLabel(b));
                p.setFont(uiFont(12.5, 400));
                p.setPen(AppColors::muted());
                // Stock left is shown in the line's pack levels, and the price is the batch price
                // times lineSize, so both read per chosen level, like the line.
                p.drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                           kasro::tr(QStringLiteral("{n} left"),
                                     Json{{"n", Fmt::levelsQty(Json(b.qty), levels).toStdString()}}));
                p.setFont(uiFont(13.5, 600));
                p.setPen(AppColors::ink());
                p.drawText(w->rect().adjusted(0, 0, -52, 0), Qt::AlignRight | Qt::AlignVCenter,
                           currency + " " + Fmt::number(b.price * double(line.lineSize)));
            });
            row->setObjectName(QStringLiteral("batch:") + b.uid);
            auto* plus = bill_lines::iconButton(QStringLiteral("add"), 32, true);
            plus->setObjectName(QStringLiteral("batchAdd:") + b.uid);
            plus->setToolTip(kasro::tr(QStringLiteral("Add as another line")));
            // The plus is a child of the row, not part of any layout, so it must be moved by hand.
            plus->setParent(row);
            // A tap on the row closes with false (sell this line from the batch); a tap on the
            // plus closes with true (add the batch as a new line).
            QObject::connect(row, &QAbstractButton::clicked, row, [s, b] {
                if (s) s->closeWith(QVariantList{false, b.uid});
            });
            QObject::connect(plus, &QAbstractButton::clicked, plus, [s, b] {
                if (s) s->closeWith(QVariantList{true, b.uid});
            });
            auto* holder = new QWidget;
            auto* h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(row, 1);
            col->addWidget(holder);
            // The plus sits at the row's right end.
            auto place = [row, plus] { plus->move(row->width() - 42, (row->height() - 32) / 2); };
            // The row has no real width until layout runs, so the first placement waits one
            // event-loop turn. The offset of 42 is the 32 px button plus 10 px of margin.
            QTimer::singleShot(0, plus, place);
            row->setMinimumWidth(360);
            // A small event filter moves the plus again on every resize of the row. It returns
            // false so the row still gets the event, and it is parented to the row so it is
            // deleted with it.
            struct Resize : QObject {
                std::function<void()> fn;
                bool eventFilter(QObject*, QEvent* e) override {
                    if (e->type() == QEvent::Resize) fn();
                    return false;
                }
            };
            auto* watcher = new Resize;
            watcher->fn = place;
            watcher->setParent(row);
            row->installEventFilter(watcher);
        }
        return body;
    };
    const std::optional<QVariantList> picked = co_await showAppSheet<QVariantList>(context, std::move(builder));
    if (!picked || picked->size() != 2) co_return std::nullopt;
    co_return BatchPick{picked->at(0).toBool(), picked->at(1).toString()};
}

// ---- Line actions

namespace bill_line {

QString levelLabel(const PackLevel& level) {
    // A level of size 2 or more shows its count, so a level named Strip of size 10 reads "Strip of
    // 10"; a size-1 level shows its name alone.
    if (level.size() >= 2)
        return kasro::tr(QStringLiteral("{level} of {n}"),
                         Json{{"level", kasro::tr(level.name()).toStdString()}, {"n", level.size()}});
    return kasro::tr(level.name());
}

void less(const Bill& bill, const CartLine& line) {
    // Takes away one chosen level's worth of base units: qty 30 with lineSize 10 becomes 20.
    if (bill) bill->setQty(line.key(), line.qty - double(line.lineSize));
}

void more(QWidget* row, const Bill& bill, const CartLine& line) {
    // Adds one level's worth of base units. If the bill refuses, for example over stock, its
    // message comes back as a toast.
    if (bill) bill_lines::toastIf(row, bill->setQty(line.key(), line.qty + double(line.lineSize)));
}

// The dialog works in levels and the bill in base units: with lineSize 10 it opens at qty/10, and
// typing 3 sets 30.
QCoro::Task<> editQty(QWidget* row, Bill bill, CartLine line) {
    QPointer<QWidget> self(row);
    const QString title = line.lineSize == 1 ? QString(kasro::tr(QStringLiteral("Quantity")) + ": " + line.name)
                                             : kasro::tr(QStringLiteral("Quantity")) + " (" +
                                                   kasro::tr(bill_lines::levelName(line)) + "): " + line.name;
    const QString hint = line.made ? kasro::tr(QStringLiteral("Made to order"))
                                   : kasro::tr(QStringLiteral("Only {n} in stock"),
                                               Json{{"n", CartModel::unitsText(line, line.stock).toStdString()}});
    const std::optional<double> n = co_await numberDialog(row, title, hint, line.qty / double(line.lineSize));
    // The row may be deleted or hidden while the dialog is open; in either case the typed value is
    // dropped.
    if (!n || !self || !self->isVisible()) co_return;
    bill_lines::toastIf(self, bill->setQty(line.key(), *n * double(line.lineSize)));
}

std::optional<double> priceChange(const CartLine& line, double typedPerLevel) {
    // Money::alike compares the typed amount with the current per-level price, so confirming the
    // shown price calls no setter.
    if (Money::alike(typedPerLevel, bill_lines::perLevel(line))) return std::nullopt;
    return typedPerLevel;
}

QCoro::Task<> editPrice(QWidget* row, Bill bill, CartLine line) {
    // The right is checked here too, not only by the callers, so no path opens the price dialog
    // without it.
    if (!Session::instance().can(QStringLiteral("sale.price"))) co_return;
    QPointer<QWidget> self(row);
    const QString level = kasro::tr(bill_lines::levelName(line));
    const QString title = line.lineSize == 1 ? QString(kasro::tr(QStringLiteral("Price")) + ": " + line.name)
                                             : kasro::tr(QStringLiteral("Price per")) + " " + level + ": " + line.name;
    // The hint names "Batch price" when the line sells from a batch and "Usual price" otherwise,
    // taken from listPrice times lineSize.
    QString hint = kasro::tr(line.batch() ? QStringLiteral("Batch") : QStringLiteral("Usual")) + " " +
                   kasro::tr(QStringLiteral("price")) + " " +
                   Fmt::money(Json(line.listPrice * double(line.lineSize)), Session::instance().currency());
    if (line.lineSize > 1) hint += " " + kasro::tr(QStringLiteral("per")) + " " + level;
    const std::optional<double> n = co_await numberDialog(row, title, hint, bill_lines::perLevel(line));
    if (!n || !self) co_return;
    if (const std::optional<double> perLevel = priceChange(line, *n))
        bill->setPrice(line.key(), *perLevel / double(line.lineSize));
}

void pickLevel(QWidget* row, const Bill& bill, const CartLine& line, qint64 size) {
    if (bill) bill_lines::toastIf(row, bill->setLevel(line.key(), size));
}

QCoro::Task<> pickBatch(QWidget* row, Bill bill, CartLine line) {
    QPointer<QWidget> self(row);
    const std::optional<BatchPick> pick = co_await pickBatchSheet(row, line);
    if (!pick || !self || !self->isVisible()) co_return;
    // A new-line pick may be refused and then shows a toast; switching the line's own batch goes
    // through setBatch.
    if (pick->newLine)
        bill_lines::toastIf(self, bill->addFromBatch(line.key(), pick->uid));
    else
        bill->setBatch(line.key(), pick->uid);
}

}  // namespace bill_line

// ---- QtyStepper

QtyStepper::QtyStepper(double value, std::function<void()> onLess, std::function<void()> onMore,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
    // Lays out minus, number and plus buttons inside a pill. Each callback is optional and is
    // checked at click time.
    setObjectName(QStringLiteral("qtyStepper"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    m_less = bill_lines::iconButton(QStringLiteral("remove"), 32, true);
    m_more = bill_lines::iconButton(QStringLiteral("add"), 32, true);
    // The number is a button, so a tap can open the quantity dialog. Without onTap it keeps an
    // arrow cursor and its clicks do nothing.
    auto* number = new PaintButton(QSize(28, 32), [](QPainter& p, const QAbstractButton* b) {
        p.setFont(uiFont(15, 700));
        p.setPen(AppColors::ink());
        p.drawText(b->rect(), Qt::AlignCenter, b->text());
    });
    m_value = number;
    if (!onTap) number->setCursor(Qt::ArrowCursor);
    row->addWidget(m_less);
    row->addWidget(m_value);
    row->addWidget(m_more);
    connect(m_less, &QAbstractButton::clicked, this, [onLess] {
        if (onLess) onLess();
    });
    connect(m_more, &QAbstractButton::clicked, this, [onMore] {
        if (onMore) onMore();
    });
    connect(m_value, &QAbstractButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onThemeChanged(this, [this] { update(); });
    setValue(value);
    // A language change runs setValue again from the stored raw number, which refreshes the
    // formatted text and the tooltips.
    onLangChanged(this, [this] { setValue(m_value->text().isEmpty() ? 0 : m_value->property("v").toDouble()); });
}

void QtyStepper::setValue(double value) {
    // The raw number is kept in the "v" property because the text holds only the formatted form.
    m_value->setProperty("v", value);
    m_value->setText(Fmt::qty(Json(value)));
    const QFontMetrics fm(uiFont(15, 700));
    // The number button is at least 28 px wide, and wider when the text plus 10 px needs it.
    static_cast<PaintButton*>(m_value)->setSizeHintOf(
        QSize(std::max(28, fm.horizontalAdvance(m_value->text()) + 10), 32));
    // At a value of 1 or less, the minus tooltip reads "Remove" instead of "Less".
    m_less->setToolTip(kasro::tr(value > 1 ? QStringLiteral("Less") : QStringLiteral("Remove")));
    m_more->setToolTip(kasro::tr(QStringLiteral("More")));
}

// The pill behind the three parts.
void QtyStepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::line(), 1));
    p.setBrush(AppColors::panel());
    // The radius of half the height rounds the ends into a pill.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// ---- Shared by both lines

BillLineBase::BillLineBase(Bill bill, const CartLine& line, QWidget* parent)
    : QWidget(parent), m_bill(std::move(bill)), m_line(line) {}

void BillLineBase::setLine(const CartLine& line) {
    // Every action reads m_line when it is clicked, so the row must get the current line here;
    // otherwise an action would send a stale key or quantity.
    m_line = line;
    sync();
}

void BillLineBase::wireRemove() {
    // Must run after the subclass constructor has created m_remove. The key is read at click time,
    // from the latest line.
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (m_bill) m_bill->remove(m_line.key());
    });
}

// Fills the parts both row kinds share. Each subclass sync calls it last, passing its own prefix
// for the extras' object name.
void BillLineBase::syncShared(const QString& extrasName) {
    const CartLine& line = m_line;
    const QString currency = Session::instance().currency();
    m_icon->setData(ItemIcon::dataOf(line.iconRow(), QStringLiteral("m"), kItemFallbackGlyph, 34));
    m_name->setText(line.name);
    // With a bill, the amount comes from the bill's lineTotal; without one, it falls back to the
    // line's own total.
    m_amount->setText(Fmt::money(Json(m_bill ? m_bill->lineTotal(line) : line.total()), currency));
    m_remove->setToolTip(kasro::tr(QStringLiteral("Remove")));
    // A positive overflow from the bill shows the warning text with that count in the line's
    // units; zero or no bill hides it.
    const double over = m_bill ? m_bill->overflow(line) : 0;
    m_overflow->setVisible(over > 0);
    if (over > 0)
        m_overflow->setText(kasro::tr(QStringLiteral("{n} more will come from the next batch"),
                                      Json{{"n", CartModel::unitsText(line, over).toStdString()}}));
    // The extras block is created the first time it is needed and deleted once it is not. An
    // existing block is kept as it is, so its fields keep what was typed into them.
    const bool extras = m_bill && BillLineExtras::shows(*m_bill, line);
    if (extras && !m_extras) {
        m_extras = new BillLineExtras(m_bill, line);
        // The name is the prefix, then the bill id, then the line key, with "dx" for the desktop
        // row and "x" for the phone tile.
        m_extras->setObjectName(extrasName + m_bill->id() + line.key());
        // Both row kinds build a QVBoxLayout on themselves first, so the cast holds; the block
        // goes in last, under the row.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_extras);
    } else if (!extras && m_extras) {
        delete m_extras;
        m_extras = nullptr;
    }
}

// ---- Desktop line

namespace {
TextStyle mutedStyle(double px = 12) {
    return TextStyle{px, 400, 0, 0, [] { return AppColors::muted(); }};
}
}  // namespace

// Builds four bands in a column: icon, name, info, amount and remove; the level row; the overflow
// warning; and less, qty, more, "x" and price.
DeskBillLine::DeskBillLine(Bill bill, const CartLine& line, QWidget* parent)
    : BillLineBase(std::move(bill), line, parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    m_icon = ItemIcon::of(line.iconRow(), QStringLiteral("m"), kItemFallbackGlyph, 34);
    first->addWidget(m_icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new KitText(QString(), TextStyle{14, 600});
    // Names, info, amounts and prices come from data or are already formatted, so KitText must not
    // translate them.
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    // Two sizes of one product differ at the end of their names: a long name loses letters in the
    // middle, never its end.
    m_name->setElideMode(Qt::ElideMiddle);
    m_info = new KitText(QString(), mutedStyle());
    m_info->setTranslated(false);
    m_info->setFit(KitText::Fit::Elide);
    names->addWidget(m_name);
    names->addWidget(m_info);
    first->addLayout(names, 1);
    m_amount = new KitText(QString(), TextStyle{14, 700});
    m_amount->setTranslated(false);
    first->addWidget(m_amount, 0, Qt::AlignTop);
    m_remove = bill_lines::iconButton(
        QStringLiteral("close"), 26, true, [] { return QColor(Qt::transparent); }, [] { return AppColors::muted(); });
    first->addWidget(m_remove, 0, Qt::AlignTop);
    col->addLayout(first);

    // "Sell in" and "= 30 Tablet" above the levels, which get the row's whole width: in the
    // narrowest panel every level shows in full, with no scroll bar over them.
    m_levelRow = new QWidget;
    auto* lr = new QVBoxLayout(m_levelRow);
    // The 44 px indent lines the level row up with the name column: 34 px icon plus 10 px spacing.
    lr->setContentsMargins(44, 0, 0, 0);
    lr->setSpacing(4);
    auto* labels = new QHBoxLayout;
    labels->setSpacing(8);
    labels->addWidget(new KitText(QStringLiteral("Sell in"), mutedStyle()));
    labels->addStretch(1);
    m_baseQty = new KitText(QString(), mutedStyle());
    m_baseQty->setTranslated(false);
    labels->addWidget(m_baseQty);
    lr->addLayout(labels);
    // Levels wider than the panel still scroll sideways, by the wheel.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The fixed 28 px height matches the 28 px SegButtons built in sync.
    scroll->setFixedHeight(28);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_levelHolder = new QWidget;
    auto* holderRow = new QHBoxLayout(m_levelHolder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_levelHolder);
    lr->addWidget(scroll);
    col->addWidget(m_levelRow);

    m_overflow = new KitText(QString(), TextStyle{12, 700, 0, 0, [] { return AppColors::warnDeep(); }});
    m_overflow->setTranslated(false);
    col->addWidget(m_overflow);

    auto* last = new QHBoxLayout;
    last->setContentsMargins(44, 0, 0, 0);
    last->setSpacing(6);
    m_less = bill_lines::iconButton(QStringLiteral("remove"), 32, false);
    m_qty = bill_lines::boxButton([] { return AppColors::ink(); }, [] { return AppColors::panel(); }, 32);
    m_more = bill_lines::iconButton(QStringLiteral("add"), 32, false);
    // The price box picks its ink and face at paint time: warning ink for a hand-set price, and a
    // background face for users who cannot edit prices.
    m_price = bill_lines::boxButton(
        [this] { return bill_lines::priceInk(m_line, AppColors::ink()); },
        [] { return Session::instance().can(QStringLiteral("sale.price")) ? AppColors::panel() : AppColors::bg(); },
        32);
    last->addWidget(m_less);
    last->addWidget(m_qty);
    last->addWidget(m_more);
    auto* times = new KitText(QStringLiteral("x"), mutedStyle(13));
    times->setTranslated(false);
    last->addWidget(times);
    last->addWidget(m_price);
    last->addStretch(1);
    col->addLayout(last);

    // The actions read m_bill and m_line when clicked, so they always use the line from the last
    // setLine.
    connect(m_less, &QAbstractButton::clicked, this, [this] { bill_line::less(m_bill, m_line); });
    connect(m_more, &QAbstractButton::clicked, this, [this] { bill_line::more(this, m_bill, m_line); });
    wireRemove();
    connect(m_qty, &QAbstractButton::clicked, this, [this] { bill_line::editQty(this, m_bill, m_line); });
    connect(m_price, &QAbstractButton::clicked, this, [this] {
        // The right is checked at click time; without it the price box is a plain label.
        if (Session::instance().can(QStringLiteral("sale.price"))) bill_line::editPrice(this, m_bill, m_line);
    });
    // m_info is text, not a button, so this row's eventFilter turns a mouse release on it into a
    // batch pick.
    m_info->installEventFilter(this);
    onLookChanged(this, [this] { sync(); });
    sync();
}

bool DeskBillLine::eventFilter(QObject* watched, QEvent* event) {
    // Only acts when sync marked the info as tappable, which happens with two or more batches. The
    // base filter's result is returned, so the event still reaches the text.
    if (watched == m_info && event->type() == QEvent::MouseButtonRelease && m_info->property("tappable").toBool())
        bill_line::pickBatch(this, m_bill, m_line);
    return QWidget::eventFilter(watched, event);
}

void DeskBillLine::sync() {
    const CartLine& line = m_line;
    const QString currency = Session::instance().currency();
    const PackLevels levels = line.levels();
    // "Multi" means the product has more than one pack level; only then do the level row, the
    // per-unit price and the "a <unit>" suffix show.
    const bool multi = levels.size() > 1;
    QStringList info;
    // The info joins the batch label, then the stock left or "Made to order", then the per-unit
    // price for multi-level lines.
    if (const auto b = line.batch()) info << batchLabel(*b);
    info << (line.made ? kasro::tr(QStringLiteral("Made to order"))
                       : kasro::tr(QStringLiteral("{n} left"),
                                   Json{{"n", CartModel::unitsText(line, line.stock).toStdString()}}));
    if (multi) info << Fmt::money(Json(line.price), currency) + " " + kasro::tr(QStringLiteral("a")) + " " + line.unit;
    // With two or more batches, the info turns teal, gains "(change batch)", shows a hand cursor
    // and becomes tappable.
    const bool choose = line.batches.size() >= 2;
    m_info->setText(info.join(QStringLiteral(" · ")) +
                    (choose ? "  (" + kasro::tr(QStringLiteral("change batch")) + ")" : QString()));
    m_info->setColor(choose ? ColorFn([] { return AppColors::teal700(); })
                            : ColorFn([] { return AppColors::muted(); }));
    m_info->setCursor(choose ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_info->setProperty("tappable", choose);
    m_less->setToolTip(kasro::tr(QStringLiteral("Less")));
    m_more->setToolTip(kasro::tr(QStringLiteral("More")));

    m_levelRow->setVisible(multi);
    if (multi) {
        SegButtons::Options options;
        for (const PackLevel& level : levels)
            options << std::pair<QVariant, QString>(QVariant::fromValue(level.size()), bill_line::levelLabel(level));
        // Choosing a level runs this sync from inside the chosen button's click: the same levels keep
        // their buttons and only the choice moves; other levels (or another language) get new ones.
        if (m_levels && options == m_levels->options()) {
            m_levels->setValue(QVariant::fromValue(line.lineSize));
        } else {
            // Deleting a null m_levels on the first sync does nothing, so the same branch builds
            // the first set of buttons.
            delete m_levels;
            m_levels = new SegButtons(
                QVariant::fromValue(line.lineSize), options,
                [this](const QVariant& size) { bill_line::pickLevel(this, m_bill, m_line, size.toLongLong()); }, false,
                28);
            m_levelHolder->layout()->addWidget(m_levels);
        }
        // Shows the base count behind the levels: qty 30 at lineSize 10 with unit Tablet reads "=
        // 30 Tablet". It is hidden at lineSize 1.
        m_baseQty->setText(line.lineSize > 1 ? "= " + Fmt::qty(Json(line.qty)) + " " + line.unit : QString());
        m_baseQty->setVisible(line.lineSize > 1);
    }
    // The quantity box shows levels, not base units: 30 / 10 shows 3.
    m_qty->setText(Fmt::qty(Json(line.qty / double(line.lineSize))));
    bill_lines::sizeToText(static_cast<PaintButton*>(m_qty), 32, 48);
    const bool canPrice = Session::instance().can(QStringLiteral("sale.price"));
    // Multi-level prices add "a" and the line's unit, so the box reads as the price of one chosen
    // level.
    QString price = currency + " " + Fmt::number(line.shownPrice());
    if (multi) price += " " + kasro::tr(QStringLiteral("a")) + " " + line.lineUnit();
    m_price->setText(price);
    m_price->setCursor(canPrice ? Qt::PointingHandCursor : Qt::ArrowCursor);
    bill_lines::sizeToText(static_cast<PaintButton*>(m_price), 32, 60);
    m_price->update();
    syncShared(QStringLiteral("dx"));
}

// ---- Phone line

BillLineTile::BillLineTile(Bill bill, const CartLine& line, QWidget* parent)
    : BillLineBase(std::move(bill), line, parent) {
    // Builds the compact phone row: a left column of stacked texts and chips, then the stepper and
    // the remove button on the right.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_icon = ItemIcon::of(line.iconRow(), QStringLiteral("m"), kItemFallbackGlyph, 34);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(3);
    m_name = new KitText(QString(), TextStyle{14, 700});
    m_name->setTranslated(false);
    m_name->setMaxLines(2);
    m_made = new KitText(QStringLiteral("Made to order"), mutedStyle());
    // Paints the batch chip as an icon, a label and a dropdown arrow. The arrow sits right after
    // the text but never past width − 18. A 100 px text gets a hint of 142, so the arrow goes at
    // min(122, 124) = 122.
    auto* batch = new PaintButton(QSize(200, 22), [](QPainter& p, const QAbstractButton* b) {
        paintIcon(p, QRectF(0, 3, 16, 16), QStringLiteral("inventory_2"), 16, AppColors::teal700());
        p.setFont(uiFont(12.5, 600));
        p.setPen(AppColors::teal700());
        const QString text = b->text();
        p.drawText(b->rect().adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        const int w = QFontMetrics(uiFont(12.5, 600)).horizontalAdvance(text);
        paintIcon(p, QRectF(std::min(20 + w + 2, b->width() - 18), 3, 16, 16), QStringLiteral("arrow_drop_down"), 16,
                  AppColors::teal700());
    });
    m_batch = batch;
    auto* level = new PaintButton(QSize(120, 26), [](QPainter& p, const QAbstractButton* b) {
        const QRectF r = QRectF(b->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(AppColors::panel());
        p.drawRoundedRect(r, 6, 6);
        p.setFont(uiFont(12.5, 600));
        p.setPen(AppColors::ink());
        p.drawText(b->rect().adjusted(8, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, b->text());
        paintIcon(p, QRectF(b->width() - 20, (b->height() - 16) / 2.0, 16, 16), QStringLiteral("arrow_drop_down"), 16,
                  AppColors::muted());
    });
    m_level = level;
    m_price = new KitText(QString(), mutedStyle(12.5));
    m_price->setTranslated(false);
    m_overflow = new KitText(QString(), TextStyle{12, 600, 0, 0, [] { return AppColors::warnDeep(); }});
    m_overflow->setTranslated(false);
    m_overflow->setMaxLines(2);
    m_amount = new KitText(QString(), TextStyle{14, 700, 0, 0, [] { return AppColors::teal800(); }});
    m_amount->setTranslated(false);
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_made), static_cast<QWidget*>(m_batch),
                       static_cast<QWidget*>(m_level), static_cast<QWidget*>(m_price),
                       static_cast<QWidget*>(m_overflow), static_cast<QWidget*>(m_amount)})
        col->addWidget(w, 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    // The stepper starts at 0 only until the sync below sets the quantity in levels.
    m_stepper = new QtyStepper(
        0, [this] { bill_line::less(m_bill, m_line); }, [this] { bill_line::more(this, m_bill, m_line); },
        [this] { bill_line::editQty(this, m_bill, m_line); });
    row->addWidget(m_stepper, 0, Qt::AlignVCenter);
    m_remove = bill_lines::iconButton(
        QStringLiteral("delete_outline"), 32, true, [] { return AppColors::red100(); },
        [] { return AppColors::red500(); });
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    outer->addLayout(row);

    wireRemove();
    connect(m_batch, &QAbstractButton::clicked, this, [this] { bill_line::pickBatch(this, m_bill, m_line); });
    connect(m_level, &QAbstractButton::clicked, this, [this] {
        // The menu is built at click time from the current line's levels and runs modally; it
        // lives on the stack and goes away once exec returns.
        QMenu menu(this);
        for (const PackLevel& l : m_line.levels()) {
            QAction* a = menu.addAction(bill_line::levelLabel(l));
            const qint64 size = l.size();
            connect(a, &QAction::triggered, this, [this, size] { bill_line::pickLevel(this, m_bill, m_line, size); });
        }
        menu.exec(m_level->mapToGlobal(QPoint(0, m_level->height())));
    });
    m_price->installEventFilter(this);
    onLookChanged(this, [this] { sync(); });
    sync();
}

bool BillLineTile::eventFilter(QObject* watched, QEvent* event) {
    // The price is a text, so a release on it opens the price editor, and only for users with the
    // sale.price right.
    if (watched == m_price && event->type() == QEvent::MouseButtonRelease &&
        Session::instance().can(QStringLiteral("sale.price")))
        bill_line::editPrice(this, m_bill, m_line);
    return QWidget::eventFilter(watched, event);
}

void BillLineTile::sync() {
    const CartLine& line = m_line;
    const QString currency = Session::instance().currency();
    const PackLevels levels = line.levels();
    const bool multi = levels.size() > 1;
    const bool canPrice = Session::instance().can(QStringLiteral("sale.price"));
    m_made->setVisible(line.made);
    // The batch chip shows only with more than one batch. It reads "First expiry batch" when no
    // batch is chosen or the chosen uid matches none.
    m_batch->setVisible(line.batches.size() > 1);
    const auto chosen = line.batch();
    m_batch->setText(line.batchUid && chosen ? batchLabel(*chosen) : kasro::tr(QStringLiteral("First expiry batch")));
    static_cast<PaintButton*>(m_batch)->setSizeHintOf(
        QSize(QFontMetrics(uiFont(12.5, 600)).horizontalAdvance(m_batch->text()) + 42, 22));
    m_level->setVisible(multi);
    m_level->setToolTip(kasro::tr(QStringLiteral("Sell in")));
    const PackLevel current = Fmt::levelOfSize(levels, line.lineSize);
    m_level->setText(bill_line::levelLabel(current));
    static_cast<PaintButton*>(m_level)->setSizeHintOf(
        QSize(QFontMetrics(uiFont(12.5, 600)).horizontalAdvance(m_level->text()) + 34, 26));
    // A multi-level line shows the price of one level, such as "<money> per Strip"; a single-level
    // line shows the unit price "each". A pencil mark is added when the price can be edited.
    QString price = multi ? QString() + Fmt::money(Json(bill_lines::perLevel(line)), currency) + " " +
                                kasro::tr(QStringLiteral("per")) + " " + kasro::tr(current.name())
                          : QString(Fmt::money(Json(line.price), currency) + " " + kasro::tr(QStringLiteral("each")));
    if (canPrice) price += QStringLiteral("  ✎");
    m_price->setText(price);
    const QColor priceColor = bill_lines::priceInk(line, AppColors::muted());
    // The color is captured as a value when sync runs; the sync hooked to look changes picks it up
    // again.
    m_price->setColor([priceColor] { return priceColor; });
    m_price->setCursor(canPrice ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_stepper->setValue(line.qty / double(line.lineSize));
    syncShared(QStringLiteral("x"));
}

// ---- Totals

double BillTotals::paidNow(const CartModel& bill, double taxPercent) {
    // "udhaar" pays nothing now, and any mode other than "partial" pays the full total. Partial
    // takes the typed amount, or 0 when it does not parse, clamped to [0, total], where a negative
    // total counts as 0. Total 100 with 130 typed gives 100.
    if (bill.payMode() == QLatin1String("udhaar")) return 0;
    const double total = bill.total(taxPercent);
    if (bill.payMode() != QLatin1String("partial")) return total;
    const double paid = readNumber(bill.paidText()).value_or(0);
    return std::clamp(paid, 0.0, std::max(0.0, total));
}

BillTotals::BillTotals(Bill bill, QWidget* parent) : QWidget(parent), m_bill(std::move(bill)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    auto* grid = new QVBoxLayout(m_body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    col->addWidget(m_body);
    // The block rebuilds on every bill change and look change; with no bill it stays empty.
    if (m_bill) connect(m_bill.get(), &CartModel::changed, this, [this] { sync(); });
    onLookChanged(this, [this] { sync(); });
    sync();
}

QList<std::pair<QString, QString>> BillTotals::rows() const { return m_rows; }

void BillTotals::sync() {
    if (!m_bill) return;
    const CartModel& bill = *m_bill;
    const QString currency = Session::instance().currency();
    const double taxPercent = Session::instance().taxPercent();
    auto money = [&](double v) { return Fmt::money(Json(v), currency); };
    struct Row {
        QString label;
        QString value;
        ColorFn color;
        bool bold = false;
        bool divider = false;
    };
    QList<Row> rows;
    // The labels are English templates that KitText translates; the tax label is built already
    // translated with its rate.
    rows << Row{QStringLiteral("Subtotal"), money(bill.subtotal()), {}};
    if (bill.discountAmount() > 0)
        rows << Row{QStringLiteral("Discount"), "- " + money(bill.discountAmount()),
                    [] { return AppColors::red500(); }};
    if (taxPercent > 0)
        rows << Row{kasro::tr(QStringLiteral("Tax")) + " (" + Fmt::qty(Json(taxPercent)) + "%)",
                    money(bill.tax(taxPercent)),
                    {}};
    const double total = bill.total(taxPercent);
    rows << Row{QStringLiteral("Total"), money(total), [] { return AppColors::teal800(); }, true, true};
    // Quotes and full-pay bills stop at Total. Other bills add Paid now and the rest as Udhaar,
    // rounded to cents: total 100 with 40 paid shows 60.
    if (!bill.quote() && bill.payMode() != QLatin1String("full")) {
        const double paid = paidNow(bill, taxPercent);
        rows << Row{QStringLiteral("Paid now"), money(paid), {}};
        rows << Row{QStringLiteral("Udhaar"), money(std::round((total - paid) * 100.0) / 100.0),
                    [] { return AppColors::warnDeep(); }};
    }
    m_rows.clear();
    auto* grid = static_cast<QVBoxLayout*>(m_body->layout());
    // Every sync removes all old row widgets and rebuilds them, so the rows always match the bill.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Row& r : rows) {
        m_rows << std::pair(r.label, r.value);
        // Only the Total row sets divider, so a hairline goes above it alone.
        if (r.divider) {
            grid->addWidget(hairline(&AppColors::line));
        }
        auto* holder = new QWidget;
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new KitText(
            QString(), TextStyle{r.bold ? 16.0 : 13.5, r.bold ? 700 : 400, 0, 0, r.bold ? r.color : ColorFn{}});
        // The tax label is already translated and carries its number, so it is shown as it is;
        // every other label is translated by KitText.
        label->setTranslated(!r.label.startsWith(kasro::tr(QStringLiteral("Tax"))));
        label->setText(r.label);
        auto* value = new KitText(QString(), TextStyle{r.bold ? 16.0 : 13.5, r.bold ? 700 : 600, 0, 0, r.color});
        value->setTranslated(false);
        value->setText(r.value);
        h->addWidget(label, 1);
        h->addWidget(value);
        grid->addWidget(holder);
    }
}

}  // namespace kasro
