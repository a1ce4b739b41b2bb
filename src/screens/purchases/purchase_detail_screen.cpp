/*
 * Shows one purchase fetched from "/purchases/<uid>": a card of labelled rows (reference, date,
 * supplier, totals), one tappable card per item line, and a delete button. The LiveView fetches
 * the record and hands each answer to showPurchase. That stores it, rebuilds the line cards, then
 * runs retranslate to fill the lines' texts and sync to fill the rows and the delete button. The
 * rows are made once, in kRows order, and found by label through row(). Tapping a line opens its
 * product, and delete asks first, calls the API and closes the page with true.
 */
#include "screens/purchases/purchase_detail_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/doc_page.h"
#include "screens/screens.h"
#include "widgets/feedback.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace purchase_detail {

// The order of the info rows in the card. m_rows is filled in this order, so row() finds a row by
// its label's index here.
const QStringList kRows{QStringLiteral("Purchase"), QStringLiteral("Date"),       QStringLiteral("Supplier"),
                        QStringLiteral("Phone"),    QStringLiteral("Invoice no"), QStringLiteral("Note"),
                        QStringLiteral("Total"),    QStringLiteral("Paid"),       QStringLiteral("Payable")};

// A field of the record as trimmed text.
QString text(const Json& record, const char* key) { return asStr(fieldOf(record, key)).trimmed(); }

}  // namespace purchase_detail

// ---- line texts

QString _itemCostText(const Json& line, const QString& currency) {
    // Without a cost the line shows no cost part; _itemSubtitle then leaves it out.
    const Json& cost = fieldOf(line, "cost");
    if (cost.is_null()) return {};
    const PackLevels levels = Fmt::itemLevels(line);
    // With one level or none, the text is the quantity, a space, the unit name, " x " and the cost
    // as money. The unit comes from the level when there is one, otherwise from the line's "unit".
    if (levels.size() <= 1) {
        const QString unit = levels.isEmpty() ? Fmt::unitName(fieldOf(line, "unit")) : levels[0].name();
        return Fmt::qty(fieldOf(line, "qty")) + QLatin1Char(' ') + unit + QStringLiteral(" x ") +
               Fmt::money(cost, currency);
    }
    // With several pack levels, itemLine gives the quantity text and the rate for "cost". " per
    // <unit>" is added only when the quantity text holds a '+'.
    const LevelLine ll = Fmt::itemLine(line, QStringLiteral("cost"));
    QString out = ll.qtyText + QStringLiteral(" x ") + Fmt::money(ll.rate, currency);
    if (ll.qtyText.contains(QLatin1Char('+')))
        out += kasro::tr(QStringLiteral(" per {unit}"), Json{{"unit", toStd(ll.unitName)}});
    return out;
}

QString _itemSellText(const Json& line, const QString& currency) {
    const PackLevels levels = Fmt::itemLevels(line);
    // The sell price is the currency, a space and the rate from the line's "price", its pack
    // levels and "pack_size". " per <unit>" is added only when there is more than one level.
    const LevelLine ll =
        Fmt::levelLine(fieldOf(line, "qty"), fieldOf(line, "price"), levels, Fmt::packSize(fieldOf(line, "pack_size")));
    QString price = currency + QLatin1Char(' ') + Fmt::number(ll.rate);
    if (levels.size() > 1) price += kasro::tr(QStringLiteral(" per {unit}"), Json{{"unit", toStd(ll.unitName)}});
    return kasro::tr(QStringLiteral("sell {price}"), Json{{"price", toStd(price)}});
}

// Parts joined by " · ": the cost when there is one, the sell price, "Batch -" when no batch
// number is given, and the expiry date or "No expiry".
QString _itemSubtitle(const Json& line, const QString& currency) {
    QStringList parts;
    const QString cost = _itemCostText(line, currency);
    if (!cost.isEmpty()) parts << cost;
    parts << _itemSellText(line, currency);
    const QString batch = purchase_detail::text(line, "batch_no");
    parts << kasro::tr(QStringLiteral("Batch {no}"),
                       Json{{"no", toStd(batch.isEmpty() ? QStringLiteral("-") : batch)}});
    const QString expiry = purchase_detail::text(line, "expiry");
    parts << (expiry.isEmpty() ? kasro::tr(QStringLiteral("No expiry"))
                               : kasro::tr(QStringLiteral("Exp {date}"), Json{{"date", toStd(Fmt::date(expiry))}}));
    return parts.join(QStringLiteral(" · "));
}

// ---- the page

PurchaseDetailScreen::PurchaseDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Purchase"), parent), m_uid(std::move(uid)) {
    setObjectName(QStringLiteral("purchaseDetail"));
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* card = new QWidget;
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(10);
    // Total gets a divider above it and a larger, heavier value; Payable gets a colour callback;
    // every other row is plain.
    for (const QString& label : purchase_detail::kRows) {
        InfoRow* row = nullptr;
        if (label == QLatin1String("Total")) {
            cardCol->addWidget(new Divider);
            row = new InfoRow(label, QString(), true, &AppColors::teal800);
            TextStyle big = row->valueText()->textStyle();
            big.px = 18;
            big.weight = 800;
            row->valueText()->setStyle(big);
        } else if (label == QLatin1String("Payable")) {
            // The colour is computed from m_purchase each time it is asked for, so it follows each
            // new answer: amber when "due" means money is owed, teal otherwise. sync calls
            // update() on this row to repaint it.
            row = new InfoRow(label, QString(), false, [this] {
                return Money::owes(asDouble(fieldOf(m_purchase, "due"))) ? AppColors::amberInk() : AppColors::teal800();
            });
        } else {
            row = new InfoRow(label, QString());
        }
        // Each row is named "info:" plus its label, such as "info:Total".
        row->setObjectName(QStringLiteral("info:") + label);
        cardCol->addWidget(row);
        m_rows << row;
    }
    col->addWidget(new AppCard(card, CardOptions{.insets = QMargins(16, 14, 16, 14)}));

    m_itemsHeader = new SectionHeader(QStringLiteral("Items"), nullptr, QMargins(2, 8, 2, 0));
    col->addWidget(m_itemsHeader);
    auto* lines = new QWidget;
    m_linesCol = new QVBoxLayout(lines);
    m_linesCol->setContentsMargins(0, 0, 0, 0);
    m_linesCol->setSpacing(8);
    col->addWidget(lines);

    m_delete = doc_page::deleteButton(QStringLiteral("Delete purchase"));
    m_delete->setObjectName(QStringLiteral("deletePurchase"));
    m_delete->setOnPressed([this] { startDetached(_delete()); });
    col->addWidget(m_delete);

    const QString path = QStringLiteral("/purchases/") + m_uid;
    // The LiveView runs the GET and passes each answer to showPurchase. The column is wrapped in a
    // scroll column at most 720 wide.
    m_view = new LiveView<Json>([path]() -> QCoro::Task<Json> { return ApiClient::instance().get(path); },
                                doc_page::scrollColumn(column, 720), [this](const Json& p) { showPurchase(p); });
    auto* box = new QVBoxLayout(body());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    // Rights follow the signed-in user.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    retranslate();
    sync();
}

InfoRow* PurchaseDetailScreen::row(const QString& label) const {
    // Null for a label not in kRows. sync only asks for labels that are there.
    const qsizetype i = purchase_detail::kRows.indexOf(label);
    return i >= 0 ? m_rows[i] : nullptr;
}

void PurchaseDetailScreen::showPurchase(const Json& purchase) {
    // Order matters: buildLines makes the line widgets that retranslate then fills with text.
    m_purchase = asMap(purchase);
    buildLines();
    retranslate();
    sync();
}

// The lines are few (one purchase); their cards are made again for each answer.
void PurchaseDetailScreen::buildLines() {
    // deleteLater removes the old cards once control returns to the event loop. m_lines points
    // into those cards, so both lists are cleared together.
    for (QWidget* c : m_cards) c->deleteLater();
    m_cards.clear();
    m_lines.clear();
    const Json& items = fieldOf(m_purchase, "items");
    // Without an "items" array no cards are made and the list stays empty.
    if (!items.is_array()) return;
    QPointer<PurchaseDetailScreen> self(this);
    int index = 0;
    for (const Json& line : items) {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(ItemIcon::of(line, QStringLiteral("m"), kItemFallbackGlyph, 34), 0, Qt::AlignVCenter);
        auto* amount = new KitText(QString(), TextStyle{14.5, 700});
        amount->setTranslated(false);
        auto* two = new TwoLine(QString(), QString(), amount);
        two->setTranslated(false, false);
        // One line, cut: a wrapped second line is not given room inside the card.
        two->subtitleText()->setFit(KitText::Fit::Elide);
        row->addWidget(two, 1);
        // Each card keeps its index by value. _openLine checks it again against the current
        // record, since a later answer may hold fewer lines.
        const int at = index++;
        auto* card = new AppCard(inner, CardOptions{.insets = QMargins(12, 10, 12, 10), .onTap = [self, at] {
                                                        if (self) startDetached(self->_openLine(at));
                                                    }});
        m_linesCol->addWidget(card);
        m_cards << card;
        m_lines << two;
    }
}

void PurchaseDetailScreen::retranslate() {
    const Json& items = fieldOf(m_purchase, "items");
    // The header reads "Items (0)" when the record has no items array.
    const qint64 n = items.is_array() ? qint64(items.size()) : 0;
    m_itemsHeader->titleLabel()->setTranslated(false);
    m_itemsHeader->titleLabel()->setText(kasro::tr(QStringLiteral("Items ({count})"), Json{{"count", n}}));
    const QString currency = Session::instance().currency();
    if (!items.is_array()) return;
    // Bounded by both lists, so a mismatch between cards and items never indexes past either.
    for (int i = 0; i < m_lines.size() && size_t(i) < items.size(); ++i) {
        const Json& line = items[size_t(i)];
        m_lines[i]->setTitle(asStr(fieldOf(line, "name")));
        m_lines[i]->setSubtitle(_itemSubtitle(line, currency));
        // The amount is set only when the trailing widget is a KitText, as buildLines makes it.
        if (auto* amount = qobject_cast<KitText*>(m_lines[i]->trailing()))
            amount->setText(currency + QLatin1Char(' ') + Fmt::number(asDouble(fieldOf(line, "amount"))));
    }
}

void PurchaseDetailScreen::sync() {
    using purchase_detail::text;
    const Json& p = m_purchase;
    const QString currency = Session::instance().currency();
    const QString supplier = text(p, "supplier_name");
    const QString phone = text(p, "supplier_phone");
    const QString invoice = text(p, "invoice_no");
    const QString note = text(p, "note");
    // Phone, invoice number and note rows hide when empty. An empty supplier shows "No supplier"
    // instead.
    row(QStringLiteral("Purchase"))->setValue(text(p, "ref"));
    row(QStringLiteral("Date"))->setValue(dayText(fieldOf(p, "date")));
    row(QStringLiteral("Supplier"))->setValue(supplier.isEmpty() ? kasro::tr(QStringLiteral("No supplier")) : supplier);
    row(QStringLiteral("Phone"))->setValue(phone);
    row(QStringLiteral("Phone"))->setVisible(!phone.isEmpty());
    row(QStringLiteral("Invoice no"))->setValue(invoice);
    row(QStringLiteral("Invoice no"))->setVisible(!invoice.isEmpty());
    row(QStringLiteral("Note"))->setValue(note);
    row(QStringLiteral("Note"))->setVisible(!note.isEmpty());
    row(QStringLiteral("Total"))->setValue(Fmt::money(fieldOf(p, "total"), currency));
    row(QStringLiteral("Paid"))->setValue(Fmt::money(fieldOf(p, "paid"), currency));
    row(QStringLiteral("Payable"))->setValue(Fmt::money(fieldOf(p, "due"), currency));
    // Repaints Payable so its colour callback sees the new "due".
    row(QStringLiteral("Payable"))->update();
    // The button shows only with the "purchases.delete" right, and is disabled while a delete is
    // running.
    m_delete->setVisible(Session::instance().can(QStringLiteral("purchases.delete")));
    m_delete->setEnabled(!m_busy);
}

QCoro::Task<> PurchaseDetailScreen::_delete() {
    // Before the first answer m_purchase is empty, so there is nothing to delete.
    if (m_busy || m_purchase.empty()) co_return;
    QPointer<PurchaseDetailScreen> self(this);
    const QString title =
        kasro::tr(QStringLiteral("Delete {name}?"), Json{{"name", toStd(purchase_detail::text(m_purchase, "ref"))}});
    auto asking = confirmDialog(this, title,
                                QStringLiteral("Its stock is removed again. Not possible once some of it was sold or "
                                               "counted."),
                                QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // The confirmation is awaited, so the page may be gone or another delete may have started
    // meanwhile; both are checked again.
    if (!self || !ok || m_busy) co_return;
    m_busy = true;
    sync();
    const QString path = QStringLiteral("/purchases/") + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    if (!self) co_return;
    m_busy = false;
    sync();
    // A failed call leaves the page open with the button enabled again. Success shows a toast and
    // closes the page with true.
    if (!answer) co_return;
    showToast(this, QStringLiteral("Purchase deleted."));
    PageStack::closePage(this, true);
}

QCoro::Task<> PurchaseDetailScreen::_openLine(int index) {
    const Json& items = fieldOf(m_purchase, "items");
    // The index comes from a card made for an earlier answer, so it is checked against the current
    // items.
    if (!items.is_array() || index < 0 || size_t(index) >= items.size()) co_return;
    const QString uid = purchase_detail::text(items[size_t(index)], "medicine_uid");
    // A line without "medicine_uid" opens nothing.
    if (uid.isEmpty()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.product"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

}  // namespace kasro
