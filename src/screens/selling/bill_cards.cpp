/*
 * Builds the cards of the selling form around one shared bill: customer, discount, payment, note,
 * order type with table, and the sale-or-quotation switch, gathered by BillForm. Each card writes
 * the user's edits straight into the bill. Each card also listens to the bill's changed signal and
 * redraws itself in sync(), so the bill is the only state they share and a change made in one card
 * shows in the others. Rights come from the signed-in session: cards leave out choices the user
 * lacks, and correctBillRights, run on every form sync, takes back a discount, non-full pay mode
 * or hand-set price the user may not give. A bill that is saving is left as it is.
 */
#include "screens/selling/bill_cards.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app_state/bill_saving.h"
#include "app_state/halls.h"
#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/customer_picker.h"
#include "screens/selling/bill_extras.h"
#include "screens/selling/bill_lines.h"
#include "screens/selling/selling_common.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/pay_account_chips.h"

namespace kasro {

namespace bill_cards {

// Every rights check in this file goes through here to the session's current user.
bool can(const QString& right) { return Session::instance().can(right); }

TextStyle labelStyle() {
    return TextStyle{12, 600, 0, 0, [] { return AppColors::inkSoft(); }};
}

// Margins are zero so that the caller's layout alone sets the gaps. Spacing defaults to 8.
QVBoxLayout* column(QWidget* w, int spacing = 8) {
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

// The full form frames a card's content in a card; the compact form leaves it bare.
QVBoxLayout* body(QWidget* host, bool card) {
    // Returns the column the caller fills. In the compact form this is the host's own column.
    // Otherwise it is an inner column wrapped in an AppCard with 14-pixel insets on every side.
    auto* outer = column(host);
    if (!card) return outer;
    auto* inner = new QWidget;
    auto* col = column(inner);
    outer->addWidget(new AppCard(inner, {.insets = QMargins(14, 14, 14, 14)}));
    return col;
}

// The square seat tile of the table row: filled once the bill has a table, a faint tint before.
class SeatTile : public QWidget {
public:
    SeatTile() {
        setFixedSize(38, 38);
        // Its colors are read from AppColors in paintEvent, so a theme change only needs a
        // repaint.
        onThemeChanged(this, [this] { update(); });
    }
    void setTaken(bool taken) {
        // sync() calls this on every bill change, so an unchanged state skips the repaint.
        if (taken == m_taken) return;
        m_taken = taken;
        update();
    }
    bool taken() const { return m_taken; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_taken ? AppColors::teal700() : AppColors::teal50());
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The 22-pixel icon sits 8 pixels from each edge, which centres it in the 38-pixel tile (8
        // + 22 + 8). It is white on the dark fill and teal on the faint one.
        paintIcon(p, QRectF(8, 8, 22, 22), QStringLiteral("table_restaurant"), 22,
                  m_taken ? QColor(Qt::white) : AppColors::teal700());
    }

private:
    bool m_taken = false;
};

}  // namespace bill_cards

// ---- Rights

bool billNeedsRightsCorrection(const CartModel& bill) {
    // Tests the same three rules that correctBillRights applies: a discount above zero without the
    // discount right, any pay mode other than "full" without the udhaar right, and any hand-set
    // price without the price right.
    if (!bill_cards::can(perm::saleDiscount()) && bill.discount() > 0) return true;
    if (!bill_cards::can(perm::saleUdhaar()) && bill.payMode() != QLatin1String("full")) return true;
    if (!bill_cards::can(perm::salePrice()))
        for (const CartLine& line : bill.lines())
            if (line.priceSetByHand()) return true;
    return false;
}

void correctBillRights(QObject* guard, const Bill& bill) {
    // A null bill, or one already within the user's rights, returns without queuing anything.
    if (!bill || !billNeedsRightsCorrection(*bill)) return;
    // After the frame: the host is building now and must not see the bill change under it.
    QTimer::singleShot(0, guard, [bill] {
        // The rules are checked again when the timer fires. A bill that began saving in the
        // meantime is left as it was sent.
        if (bill->saving()) return;
        // Clearing the discount also sets its kind back to an amount.
        if (!bill_cards::can(perm::saleDiscount()) && bill->discount() > 0) bill->setDiscount(false, 0);
        if (!bill_cards::can(perm::saleUdhaar()) && bill->payMode() != QLatin1String("full"))
            bill->setPayMode(QStringLiteral("full"));
        if (!bill_cards::can(perm::salePrice()))
            for (const CartLine& line : QList<CartLine>(bill->lines()))
                if (line.priceSetByHand()) bill->setPrice(line.key(), line.listPrice);
    });
}

// ---- Customer

BillCustomerCard::BillCustomerCard(Bill bill, QWidget* parent) : QWidget(parent), m_bill(std::move(bill)) {
    // The customer card is always framed, with no compact form.
    auto* col = bill_cards::body(this, true);
    m_walkIn = new QWidget;
    auto* w = bill_cards::column(m_walkIn);
    auto* pickRow = new QHBoxLayout;
    pickRow->setSpacing(8);
    auto* chooseButton = new KitButton(QStringLiteral("Choose"), QStringLiteral("person_search"), outlinedButtonStyle);
    chooseButton->setObjectName(QStringLiteral("customerChoose"));
    chooseButton->setOnPressed([this] { choose(); });
    auto* newButton = new KitButton(QStringLiteral("New customer"), QStringLiteral("person_add"), outlinedButtonStyle);
    newButton->setObjectName(QStringLiteral("customerNewQuick"));
    newButton->setOnPressed([this] { addNew(); });
    m_choose = chooseButton;
    m_newCustomer = newButton;
    pickRow->addWidget(chooseButton, 1);
    pickRow->addWidget(newButton, 1);
    w->addLayout(pickRow);
    w->addSpacing(4);
    w->addWidget(new KitText(QStringLiteral("Or a walk-in customer:"), bill_cards::labelStyle()));
    m_name = labelledField(w, QStringLiteral("Name (optional)"));
    m_name->setMaxLength(150);
    m_phone = labelledField(w, QStringLiteral("Phone (optional)"));
    m_phone->setMaxLength(20);
    phoneOnly(m_phone);
    // Only a walk-in bill (no customer uid) seeds the fields. With a saved customer they start
    // empty, and sync hides them.
    if (!m_bill->customerUid()) {
        m_name->setText(m_bill->customerName());
        m_phone->setText(m_bill->customerPhone());
    }
    // This is connected to textEdited, not textChanged, so the setText calls above and the clear()
    // calls of the walk-in button never write back into the bill.
    auto store = [this] { m_bill->setWalkIn(m_name->text(), m_phone->text()); };
    connect(m_name, &QLineEdit::textEdited, this, store);
    connect(m_phone, &QLineEdit::textEdited, this, store);
    col->addWidget(m_walkIn);

    m_saved = new QWidget;
    auto* s = new QHBoxLayout(m_saved);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(10);
    s->addWidget(new IconBadge(QStringLiteral("person"), Tone::ok, 38));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_savedName = new KitText(QString(), TextStyle{14, 700});
    m_savedName->setTranslated(false);
    m_savedName->setFit(KitText::Fit::Elide);
    m_savedDetail = new KitText(QString(), TextStyle{12, 400, 0, 0, [] { return AppColors::muted(); }});
    m_savedDetail->setTranslated(false);
    names->addWidget(m_savedName);
    names->addWidget(m_savedDetail);
    s->addLayout(names, 1);
    auto* change = new KitButton(QStringLiteral("Change"), QString(), textButtonStyle);
    change->setObjectName(QStringLiteral("customerChange"));
    change->setOnPressed([this] { choose(); });
    s->addWidget(change);
    auto* walkIn = new KitButton(QString(), QStringLiteral("close"), textButtonStyle);
    walkIn->setToolTip(kasro::tr(walkInName()));
    // First the fields are cleared, then the saved customer is dropped and the walk-in name and
    // phone are blanked. The bill's changed signal then makes sync show the walk-in part again.
    walkIn->setOnPressed([this] {
        m_name->clear();
        m_phone->clear();
        m_bill->setCustomer();
        m_bill->setWalkIn(QString(), QString());
    });
    m_toWalkIn = walkIn;
    s->addWidget(walkIn);
    col->addWidget(m_saved);
    connect(m_bill.get(), &CartModel::changed, this, [this] { sync(); });
    // A language change rewrites the tooltip and reruns sync, so the saved customer's lines are
    // built again.
    onLangChanged(this, [this] {
        m_toWalkIn->setToolTip(kasro::tr(walkInName()));
        sync();
    });
    sync();
}

void BillCustomerCard::take(const Json& customer) {
    if (m_bill->saving()) return;  // a bill being saved stays as it was sent
    const Json c = asMap(customer);
    m_bill->setCustomer(asStr(c.value("uid", Json())), asStr(c.value("name", Json())), asStr(c.value("phone", Json())),
                        asDouble(c.value("balance", Json())));
}

QCoro::Task<> BillCustomerCard::choose() {
    // The card may be destroyed while the picker is awaited, so the QPointer is checked before
    // use. A cancelled pick (no value) leaves the bill unchanged.
    QPointer<BillCustomerCard> self(this);
    const std::optional<Json> picked = co_await pickSaleCustomer(this);
    if (!self || !picked) co_return;
    take(*picked);
}

QCoro::Task<> BillCustomerCard::addNew() {
    QPointer<BillCustomerCard> self(this);
    // Whatever is already typed as a walk-in seeds the quick-add form, trimmed of spaces.
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    const std::optional<Json> added = co_await addCustomerQuick(this, name, phone);
    if (!self || !added) co_return;
    take(*added);
}

void BillCustomerCard::sync() {
    // The walk-in part and the saved part are never both shown. The uid alone decides which one is
    // visible.
    const bool saved = m_bill->customerUid().has_value();
    m_walkIn->setVisible(!saved);
    m_saved->setVisible(saved);
    if (!saved) return;
    m_savedName->setText(m_bill->customerName());
    QStringList detail;
    // The detail line joins the phone and the udhaar text with ", ". With neither, the line is
    // empty.
    if (!m_bill->customerPhone().isEmpty()) detail << m_bill->customerPhone();
    if (Money::owes(m_bill->customerBalance())) detail << udhaarText(m_bill->customerBalance());
    m_savedDetail->setText(detail.join(QStringLiteral(", ")));
}

// ---- Discount

BillDiscountCard::BillDiscountCard(Bill bill, bool compact, QWidget* parent)
    : QWidget(parent), m_bill(std::move(bill)) {
    auto* col = bill_cards::body(this, !compact);
    const QString currency = Session::instance().currency();
    // The compact buttons read just the currency and "%". The full form's labels keep the
    // {currency} placeholder in the text itself.
    SegButtons::Options kinds = compact ? SegButtons::Options{{false, currency}, {true, QStringLiteral("%")}}
                                        : SegButtons::Options{{false, QStringLiteral("Amount ({currency})")},
                                                              {true, QStringLiteral("Percent (%)")}};
    m_kinds = new SegButtons(
        m_bill->discountPercent(), kinds, [this](const QVariant& v) { apply(v.toBool()); }, false, compact ? 40 : 36);
    // In the compact form the kind buttons are added later, at the end of the row.
    if (!compact) col->addWidget(m_kinds);
    m_field = labelledField(col, QStringLiteral("Discount"), compact ? QString() : QStringLiteral("sell"), &m_label);
    moneyOnly(m_field);
    // A zero discount leaves the field empty, so the compact placeholder "0" shows. The field is
    // filled before the textChanged connection below, so building writes nothing back.
    if (m_bill->discount() > 0) m_field->setText(Fmt::qty(Json(m_bill->discount())));
    if (compact) {
        m_field->setPlaceholderText(QStringLiteral("0"));
        // One row (label, amount, kind) beside the bill's lines: they need the height on a laptop.
        auto* row = new QHBoxLayout;
        // labelledField put the label and field into col. They are taken out and added again, with
        // the kind buttons, as a single row.
        col->removeWidget(m_label);
        col->removeWidget(m_field);
        m_field->setMinimumHeight(40);
        row->addWidget(m_label);
        row->addWidget(m_field, 1);
        row->addWidget(m_kinds);
        col->addLayout(row);
    }
    m_error = new KitText(QString(), TextStyle{12, 500, 0, 0, [] { return AppColors::red500(); }});
    m_error->setMaxLines(3);
    col->addWidget(m_error);
    // This flag tells sync to keep the compact label as it is rather than switch it between
    // "Discount %" and "Discount amount".
    m_label->setProperty("compact", compact);
    // Any change to the text is applied again with the bill's current kind.
    connect(m_field, &QLineEdit::textChanged, this, [this] { apply(m_bill->discountPercent()); });
    connect(m_bill.get(), &CartModel::changed, this, [this] { sync(); });
    sync();
}

// Text that does not parse counts as 0, so clearing the field removes the discount. A kind switch
// keeps the typed number. For example, "10" as an amount becomes 10 percent.
void BillDiscountCard::apply(bool percent) { m_bill->setDiscount(percent, readNumber(m_field->text()).value_or(0)); }

void BillDiscountCard::sync() {
    m_kinds->setValue(m_bill->discountPercent());
    if (!m_label->property("compact").toBool())
        m_label->setText(m_bill->discountPercent() ? QStringLiteral("Discount %") : QStringLiteral("Discount amount"));
    // The error shows under the field, up to three lines, and is hidden when discountError has
    // nothing.
    const std::optional<QString> error = discountError(*m_bill);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

// ---- Payment

BillPaymentCard::BillPaymentCard(Bill bill, bool compact, QWidget* parent) : QWidget(parent), m_bill(std::move(bill)) {
    auto* col = bill_cards::body(this, !compact);
    SegButtons::Options modes{{QStringLiteral("full"), QStringLiteral("Paid in full")}};
    // Without the udhaar right, only "Paid in full" is offered, and the note below explains why.
    const bool udhaar = bill_cards::can(perm::saleUdhaar());
    if (udhaar)
        modes << std::pair<QVariant, QString>{QStringLiteral("partial"), QStringLiteral("Partial")}
              << std::pair<QVariant, QString>{QStringLiteral("udhaar"), QStringLiteral("Udhaar")};
    m_modes = new SegButtons(
        m_bill->payMode(), modes, [this](const QVariant& v) { m_bill->setPayMode(v.toString()); }, compact,
        compact ? 40 : 36);
    col->addWidget(m_modes);
    m_note = new KitText(QStringLiteral("The full amount is paid now. Ask the owner if you need to sell on udhaar."),
                         TextStyle{12, 400, 0, 0, [] { return AppColors::muted(); }});
    m_note->setVisible(!udhaar);
    col->addWidget(m_note);
    m_needs = new KitText(QStringLiteral("Udhaar needs a saved customer."),
                          TextStyle{12.5, 700, 0, 0, [] { return AppColors::warnDeep(); }});
    col->addWidget(m_needs);
    m_paidBox = new QWidget;
    auto* paidCol = bill_cards::column(m_paidBox, 4);
    KitText* paidLabel = nullptr;
    // The label starts empty and is then given the English text plus a currency argument.
    m_paid = labelledField(paidCol, QString(), QStringLiteral("payments"), &paidLabel);
    // Kept as the English text with the currency, so a change of language shows it anew.
    paidLabel->setText(QStringLiteral("Amount paid now ({currency})"),
                       Json{{"currency", Session::instance().currency().toStdString()}});
    moneyOnly(m_paid);
    m_paid->setText(m_bill->paidText());
    // Only the user's edits reach the bill. Nothing puts the bill's paid text back into the field
    // after construction.
    connect(m_paid, &QLineEdit::textEdited, this, [this](const QString& t) { m_bill->setPaidText(t); });
    col->addWidget(m_paidBox);
    m_chips = new PayAccountChips(
        m_bill->account(),
        [this](const QString& code, const QString& method) {
            m_bill->setAccount(code);
            m_bill->setMethod(method);
        },
        QStringLiteral("Received into"));
    col->addWidget(m_chips);
    connect(m_bill.get(), &CartModel::changed, this, [this] { sync(); });
    sync();
}

void BillPaymentCard::sync() {
    const QString mode = m_bill->payMode();
    m_modes->setValue(mode);
    // The warning shows for partial or udhaar while no saved customer is chosen. It does not stop
    // the mode from being set.
    m_needs->setVisible(mode != QLatin1String("full") && !m_bill->customerUid());
    // The amount paid now is only asked for on a partial payment.
    m_paidBox->setVisible(mode == QLatin1String("partial"));
    // On udhaar nothing is received now, so the account chips hide.
    m_chips->setVisible(mode != QLatin1String("udhaar"));
    m_chips->setSelectedCode(m_bill->account());
}

// ---- Note

BillNoteField::BillNoteField(Bill bill, QWidget* parent) : QWidget(parent) {
    auto* col = bill_cards::column(this, 4);
    m_field = labelledField(col, QStringLiteral("Note (optional)"), QStringLiteral("notes"));
    m_field->setMaxLength(200);
    m_field->setText(bill->note());
    // The note field captures the bill by value and never listens to it, so a note changed
    // elsewhere is not shown here.
    connect(m_field, &QLineEdit::textEdited, this, [bill](const QString& t) { bill->setNote(t); });
}

// ---- Order type and table

bool BillOrderCard::shows(const CartModel& bill) {
    // A quotation never shows the card. A sale shows it when the kitchen feature is on or at least
    // one sale hall exists.
    if (bill.quote()) return false;
    if (hasFeature(QStringLiteral("kitchen"))) return true;
    return !saleHalls().empty();
}

BillOrderCard::BillOrderCard(Bill bill, QWidget* parent) : QWidget(parent), m_bill(std::move(bill)) {
    auto* col = bill_cards::column(this, 10);
    m_types = new SegButtons(
        m_bill->orderType(),
        {{QStringLiteral("dine_in"), QStringLiteral("Dine in")},
         {QStringLiteral("takeaway"), QStringLiteral("Takeaway")},
         {QStringLiteral("delivery"), QStringLiteral("Delivery")}},
        [this](const QVariant& v) {
            m_bill->setOrderType(v.toString());
            // Switching to an order type for which orderTakesTable is false drops any table
            // already set.
            if (!orderTakesTable(v.toString()) && !m_bill->table().isEmpty()) m_bill->setTable();
        },
        true, 38);
    col->addWidget(m_types);
    m_tableRow = new QWidget;
    auto* row = new QHBoxLayout(m_tableRow);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_seat = new bill_cards::SeatTile;
    row->addWidget(m_seat);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(
        new KitText(QStringLiteral("Table"), TextStyle{11.5, 500, 0, 0, [] { return AppColors::muted(); }}));
    m_tableText = new KitText(QString(), TextStyle{14, 700});
    m_tableText->setFit(KitText::Fit::Elide);
    texts->addWidget(m_tableText);
    row->addLayout(texts, 1);
    auto* clear = new KitButton(QString(), QStringLiteral("close"), textButtonStyle);
    clear->setObjectName(QStringLiteral("tableClear"));
    clear->setOnPressed([this] { m_bill->setTable(); });
    m_clearTable = clear;
    row->addWidget(clear);
    // Without a table the whole card opens the chooser; the mark only says so.
    m_expand = new IconGlyph(QStringLiteral("expand_more"), 22, &AppColors::muted);
    row->addWidget(m_expand);
    col->addWidget(
        new AppCard(m_tableRow, {.insets = QMargins(0, 0, 0, 0), .onTap = [this] { pickTableSheet(this, m_bill); }}));
    connect(m_bill.get(), &CartModel::changed, this, [this] { sync(); });
    onLangChanged(this, [this] { sync(); });
    sync();
}

void BillOrderCard::sync() {
    const bool show = shows(*m_bill);
    const bool kitchen = hasFeature(QStringLiteral("kitchen"));
    m_types->setVisible(show && kitchen);
    m_types->setValue(m_bill->orderType());
    // The table row needs the card shown, at least one hall, and either no kitchen feature or an
    // order type that takes a table. For example, with kitchen on, halls present and takeaway
    // chosen, the type buttons show but the table row hides.
    const bool table = show && !saleHalls().empty() && (!kitchen || orderTakesTable(m_bill->orderType()));
    // The parent is the AppCard built around the row, so the whole card hides.
    m_tableRow->parentWidget()->setVisible(table);
    const QString text = m_bill->tableText();
    // The fallback "No table" is translated. A real table's text is shown as it is.
    m_tableText->setTranslated(text.isEmpty());
    m_tableText->setText(text.isEmpty() ? QStringLiteral("No table") : text);
    const bool hasTable = !m_bill->table().isEmpty();
    m_seat->setTaken(hasTable);
    m_clearTable->setVisible(hasTable);
    m_expand->setVisible(!hasTable);
    // The tooltip is set on every sync so that a language change, which also calls sync, shows it
    // in the new language.
    m_clearTable->setToolTip(kasro::tr(QStringLiteral("No table")));
}

// ---- Sale or quotation

BillModeSwitch::BillModeSwitch(Bill bill, QWidget* parent) : QWidget(parent), m_bill(std::move(bill)) {
    auto* col = bill_cards::column(this);
    m_seg = new SegButtons(
        m_bill->quote(), {{false, QStringLiteral("Sale")}, {true, QStringLiteral("Quotation")}},
        [this](const QVariant& v) { m_bill->setQuote(v.toBool()); }, true, 38);
    m_seg->setIcons({QStringLiteral("point_of_sale"), QStringLiteral("request_quote")});
    col->addWidget(m_seg);
    // This only mirrors the bill's quote flag. The form reacts to the switch through its own sync.
    connect(m_bill.get(), &CartModel::changed, this, [this] { m_seg->setValue(m_bill->quote()); });
}

// ---- The form

BillForm::BillForm(Bill bill, QWidget* parent) : QWidget(parent), m_bill(std::move(bill)) {
    auto* col = bill_cards::column(this, 4);
    // The switch appears only for a user who may add both sales and quotations.
    if (bill_cards::can(perm::salesAdd()) && bill_cards::can(perm::quotationsAdd())) {
        m_mode = new BillModeSwitch(m_bill);
        col->addWidget(m_mode);
    }
    col->addWidget(new SectionHeader(QStringLiteral("Customer")));
    m_customer = new BillCustomerCard(m_bill);
    // The card names carry the bill id, so the cards of different bills have distinct names.
    m_customer->setObjectName("cust" + m_bill->id());
    col->addWidget(m_customer);
    m_order = new BillOrderCard(m_bill);
    m_order->setContentsMargins(0, 8, 0, 0);  // clear of the customer card above
    col->addWidget(m_order);
    // Without the discount right there is no discount section at all, and m_discountBox stays
    // unset.
    if (bill_cards::can(perm::saleDiscount())) {
        m_discountBox = new QWidget;
        auto* d = bill_cards::column(m_discountBox, 0);
        d->addWidget(new SectionHeader(QStringLiteral("Discount")));
        m_discount = new BillDiscountCard(m_bill, false);
        m_discount->setObjectName("disc" + m_bill->id());
        d->addWidget(m_discount);
        col->addWidget(m_discountBox);
    }
    m_paymentBox = new QWidget;
    auto* p = bill_cards::column(m_paymentBox, 0);
    p->addWidget(new SectionHeader(QStringLiteral("Payment")));
    m_payment = new BillPaymentCard(m_bill, false);
    m_payment->setObjectName("pay" + m_bill->id());
    p->addWidget(m_payment);
    col->addWidget(m_paymentBox);
    col->addSpacing(8);
    m_note = new BillNoteField(m_bill);
    m_note->setObjectName("note" + m_bill->id());
    col->addWidget(m_note);
    col->addStretch(1);
    connect(m_bill.get(), &CartModel::changed, this, [this] { sync(); });
    sync();
}

void BillForm::sync() {
    m_order->setVisible(BillOrderCard::shows(*m_bill));
    // A quotation takes no payment, so the whole payment section hides.
    m_paymentBox->setVisible(!m_bill->quote());
    // While the bill saves, nothing on it changes.
    setEnabled(!m_bill->saving());
    // This runs on every bill change. A bill within rights returns at once. Otherwise a correction
    // is queued, and its own changes rerun sync, which then finds nothing left to do.
    correctBillRights(this, m_bill);
}

}  // namespace kasro
