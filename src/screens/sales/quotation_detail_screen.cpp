/*
 * Shows one quotation fetched from the server and lets the user turn it into a sale or delete it.
 * An AsyncView loads /quotations/<uid>, and showQuotation stores the result, passes it to the
 * receipt actions and the document card, and calls sync. sync sets the status, the shortage notice
 * and which buttons show from the quotation and the session's permissions. Converting opens a
 * ConvertSheet in an app sheet, which closes with a JSON body as text. _convert posts that body to
 * the convert endpoint and then opens the new sale. m_busy and m_deleting keep conversion,
 * deletion and reloads from overlapping.
 */
#include "screens/sales/quotation_detail_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/doc_card.h"
#include "screens/common/doc_page.h"
#include "screens/screens.h"
#include "widgets/choice_chip.h"
#include "widgets/error_box.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/pay_account_chips.h"
#include "widgets/receipt_actions.h"

namespace kasro {

// ---- the conversion sheet

ConvertSheet::ConvertSheet(Json quotation, AppSheet* sheet, QWidget* parent)
    : QWidget(parent), m_quote(asMap(quotation)), m_sheet(sheet) {
    // The choices are fixed at construction. Partial and Udhaar chips exist only when the
    // quotation has a customer_uid and the session may sell on udhaar; otherwise only Paid in full
    // is offered.
    const QString currency = Session::instance().currency();
    const bool mayUdhaar = Session::instance().can(perm::saleUdhaar());
    // saved is true when the quotation's customer_uid reads as a string.
    const bool saved = asStrOrNull(m_quote.value("customer_uid", Json())).has_value();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(10);
    col->addWidget(new KitText(QStringLiteral("Make the sale"), titleMediumStyle()));
    Json args = Json::object();
    args["total"] = Fmt::money(m_quote.value("total", Json(0)), currency);
    auto* total = new KitText(QString(), TextStyle{13.5, 400, 0, 0, &AppColors::muted});
    total->setTranslated(false);
    total->setText(kasro::tr(QStringLiteral("Total {total}"), args));
    col->addWidget(total);

    m_errorBox = new ErrorBox(QString());
    col->addWidget(m_errorBox);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Each chip is checkable, but sync sets its checked state from m_pay, so a click only goes
    // through choose.
    const auto chip = [&](const QString& label, const QString& pay) {
        auto* c = new ChoiceChip(kasro::tr(label));
        c->setCheckable(true);
        connect(c, &QAbstractButton::clicked, this, [this, pay] { choose(pay); });
        chips->addWidget(c);
        return c;
    };
    m_full = chip(QStringLiteral("Paid in full"), QStringLiteral("full"));
    if (saved && mayUdhaar) {
        m_partial = chip(QStringLiteral("Partial"), QStringLiteral("partial"));
        m_udhaar = chip(QStringLiteral("Udhaar"), QStringLiteral("udhaar"));
    }
    chips->addStretch(1);
    col->addLayout(chips);
    // Without the udhaar permission, a note explains why only full payment is offered.
    if (!mayUdhaar) {
        m_note =
            new KitText(QStringLiteral("The full amount is paid now. Ask the owner if you need to sell on udhaar."),
                        TextStyle{12.5, 400, 0, 0, &AppColors::muted});
        col->addWidget(m_note);
    }

    // The amount field sits in its own box so sync can show it only for a partial payment.
    m_paidBox = new QWidget;
    auto* paidCol = new QVBoxLayout(m_paidBox);
    paidCol->setContentsMargins(0, 0, 0, 0);
    Json cur = Json::object();
    cur["currency"] = currency;
    m_paidCtrl = labelledField(paidCol, kasro::tr(QStringLiteral("Amount paid ({currency})"), cur),
                               QStringLiteral("payments"), &m_paidLabel, false);
    moneyOnly(m_paidCtrl);
    col->addWidget(m_paidBox);

    // Picking an account stores both its code and its method for the body and marks the chip as
    // selected.
    m_accounts = new PayAccountChips(
        m_account,
        [this](const QString& code, const QString& method) {
            m_account = code;
            m_method = method;
            m_accounts->setSelectedCode(code);
        },
        QStringLiteral("Received into"));
    col->addWidget(m_accounts);

    m_save = new KitButton(QStringLiteral("Save sale"), QStringLiteral("check"),
                           [](const QWidget* c) { return doc_page::tall(filledButtonStyle(c), 50); });
    m_save->setOnPressed([this] { _done(); });
    col->addSpacing(4);
    col->addWidget(m_save);
    // Brings the chips, the amount box and the accounts in line with m_pay before the sheet shows.
    sync();
}

void ConvertSheet::choose(const QString& pay) {
    m_pay = pay;
    sync();
    // Focus moves to the amount only for partial, the one choice that needs typing.
    if (m_pay == QLatin1String("partial")) m_paidCtrl->setFocus();
}

// m_partial and m_udhaar are null when those chips were not made, hence the checks. The account
// chips hide for udhaar, where paid is 0.
void ConvertSheet::sync() {
    m_errorBox->setVisible(m_error.has_value());
    if (m_error) m_errorBox->setMessage(*m_error);
    m_full->setChecked(m_pay == QLatin1String("full"));
    if (m_partial) m_partial->setChecked(m_pay == QLatin1String("partial"));
    if (m_udhaar) m_udhaar->setChecked(m_pay == QLatin1String("udhaar"));
    m_paidBox->setVisible(m_pay == QLatin1String("partial"));
    m_accounts->setVisible(m_pay != QLatin1String("udhaar"));
}

// paid stays null for full, which means the whole total. It is 0 for udhaar, and for partial it is
// the typed amount capped at the total. Example: with a total of 500, typing 700 gives 500 and
// typing 200 gives 200.
void ConvertSheet::_done() {
    const double total = asDouble(m_quote.value("total", Json(0)));
    Json paid;  // none: the whole total
    if (m_pay == QLatin1String("udhaar")) paid = 0;
    if (m_pay == QLatin1String("partial")) {
        bool ok = false;
        const double typed = m_paidCtrl->text().trimmed().toDouble(&ok);
        if (!ok || typed < 0) {
            m_error = QStringLiteral("Enter the amount paid");
            sync();
            return;
        }
        paid = std::min(typed, total);
    }
    // Any choice other than full needs the quotation to carry a customer_uid string.
    if (m_pay != QLatin1String("full") && !asStrOrNull(m_quote.value("customer_uid", Json()))) {
        m_error = QStringLiteral("Udhaar needs a saved customer on the quotation.");
        sync();
        return;
    }
    // A paid amount that Money::leavesDue reports as short of the total needs the udhaar
    // permission. Full payment leaves paid null and skips this check.
    if (!paid.is_null() && Money::leavesDue(asDouble(paid), total) && !Session::instance().can(perm::saleUdhaar())) {
        m_error = QStringLiteral("The full amount must be paid. You cannot sell on udhaar.");
        sync();
        return;
    }
    Json body = Json::object();
    body["paid"] = paid;
    body["method"] = m_method;
    body["account_code"] = m_account;
    // The body goes back as JSON text through the sheet's result. With no sheet, nothing is
    // returned.
    if (m_sheet) m_sheet->closeWith(QString::fromUtf8(dumpJson(body)));
}

// ---- the page

QuotationDetailScreen::QuotationDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Quotation"), parent), m_uid(std::move(uid)) {
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* status = new QWidget;
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(12);
    m_badge = new IconBadge(QStringLiteral("request_quote"), Tone::info, 40);
    m_statusText = new KitText(QString(), TextStyle{14.5, 600});
    m_statusText->setTranslated(false);
    statusRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_statusText, 1, Qt::AlignVCenter);
    col->addWidget(new AppCard(status, CardOptions{.insets = QMargins(14, 14, 14, 14)}));

    // The shortage notice shows built text, so translation is off, and sync shows it only when
    // there is a shortage.
    m_short = new NoticeBox(QString(), Tone::warn, NoticeOptions{.margin = QMargins(0, 10, 0, 0)});
    m_short->textLabel()->setTranslated(false);
    col->addWidget(m_short);
    col->addSpacing(12);

    m_convert = new BusyButton(
        QStringLiteral("Turn into a sale"), [this] { startDetached(_convert()); }, false,
        QStringLiteral("point_of_sale"));
    // The convert button is made at least 50 high on both layouts, like the tall view-sale button.
    ButtonStyle convertStyle = m_convert->buttonStyle();
    convertStyle.minimumSize = {0, 50};
    convertStyle.narrowMinHeight = 50;
    m_convert->setButtonStyle(convertStyle);
    col->addWidget(m_convert);
    // sync sets the label from the sale ref, and a label that does not fit is elided.
    m_viewSale = new KitButton(QString(), QStringLiteral("receipt_long"),
                               [](const QWidget* c) { return doc_page::tall(filledButtonStyle(c), 50); });
    m_viewSale->setTranslated(false);
    m_viewSale->setElideLabel(true);
    m_viewSale->setOnPressed([this] { startDetached(_viewSale()); });
    col->addWidget(m_viewSale);
    col->addSpacing(12);

    // addTail builds the receipt actions, the document card and the delete button, which
    // showQuotation and sync then update.
    const doc_page::Tail tail =
        doc_page::addTail(col, QStringLiteral("Delete quotation"), [this] { startDetached(_delete()); });
    m_actions = tail.actions;
    m_card = tail.card;
    m_delete = tail.remove;

    const QString path = QStringLiteral("/quotations/") + m_uid;
    // The AsyncView fetches the quotation and hands the result to showQuotation. Its content is
    // the column in a scroll area at most 560 wide.
    m_view = new AsyncView<Json>([path]() -> QCoro::Task<Json> { return ApiClient::instance().get(path); },
                                 doc_page::scrollColumn(column, 560), [this](const Json& q) { showQuotation(q); });
    auto* box = new QVBoxLayout(body());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    reloadOnData();
    // This runs before data arrives. With an empty m_quote, isOpen is false, so convert is hidden
    // and the status reads "Sold as a sale."
    sync();
}

// Stores the quotation as a map and gives both the actions and the card a copy labelled Quotation.
void QuotationDetailScreen::showQuotation(const Json& quotation) {
    m_quote = asMap(quotation);
    m_actions->setDoc(_asDoc());
    m_card->setDoc(_asDoc());
    sync();
}

// Works on a copy, so setting doc_label leaves m_quote unchanged.
Json QuotationDetailScreen::_asDoc() const {
    Json doc = m_quote;
    doc["doc_label"] = "Quotation";
    return doc;
}

bool QuotationDetailScreen::isOpen() const { return asStr(m_quote.value("status", Json())) == QLatin1String("open"); }

// Joins every item flagged short into one sentence and returns empty when none are. Example: item
// A is short with stock 2 and B is not, giving "Not enough stock: A (only 2 in stock). Add stock
// first.", with the stock formatted by Fmt::levelsQty.
QString QuotationDetailScreen::shortText(const Json& quotation) {
    QStringList lines;
    for (const Json& line : asList(quotation.value("items", Json()))) {
        if (!line.value("short", false)) continue;
        Json args = Json::object();
        args["name"] = asStr(line.value("name", Json()));
        args["stock"] = Fmt::levelsQty(line.value("stock", Json(0)), Fmt::itemLevels(line));
        lines << kasro::tr(QStringLiteral("{name} (only {stock} in stock)"), args);
    }
    if (lines.isEmpty()) return {};
    Json args = Json::object();
    args["lines"] = lines.join(QStringLiteral(", "));
    return kasro::tr(QStringLiteral("Not enough stock: {lines}. Add stock first."), args);
}

void QuotationDetailScreen::sync() {
    const bool open = isOpen();
    const Json sale = m_quote.value("sale", Json());
    const QString saleRef = sale.is_object() ? asStr(sale.value("ref", Json())) : QString();
    m_badge->setIconName(open ? QStringLiteral("request_quote") : QStringLiteral("check_circle"));
    m_badge->setTone(open ? Tone::info : Tone::ok);
    if (open) {
        m_statusText->setText(kasro::tr(QStringLiteral("Open quotation. No stock has left the shop.")));
    } else {
        Json args = Json::object();
        args["sale"] = saleRef.isEmpty() ? kasro::tr(QStringLiteral("a sale")) : saleRef;
        m_statusText->setText(kasro::tr(QStringLiteral("Sold as {sale}."), args));
    }
    // A shortage matters only while the quotation is open.
    const QString shortage = open ? shortText(m_quote) : QString();
    m_short->setVisible(!shortage.isEmpty());
    m_short->textLabel()->setText(shortage);

    const Session& s = Session::instance();
    // Converting needs an open quotation plus both the quotations and sales-add permissions.
    const bool mayConvert = open && s.can(perm::quotations()) && s.can(perm::salesAdd());
    m_convert->setVisible(mayConvert);
    // A shortage leaves the convert button shown but disabled.
    m_convert->setEnabled(shortage.isEmpty());
    m_convert->setBusy(m_busy);
    // View sale shows only when convert does not, and it needs a sale ref and the sales
    // permission.
    const bool maySee = !mayConvert && !saleRef.isEmpty() && s.can(perm::sales());
    m_viewSale->setVisible(maySee);
    Json args = Json::object();
    args["ref"] = saleRef;
    m_viewSale->setLabel(kasro::tr(QStringLiteral("View sale {ref}"), args));
    m_delete->setVisible(s.can(perm::quotationsDelete()));
    // Delete stays visible with the permission but is disabled while a conversion or deletion
    // runs.
    m_delete->setEnabled(!m_busy);
}

// Skipped once a delete has started, and m_deleting stays set after a delete succeeds.
void QuotationDetailScreen::reload() {
    if (!m_deleting) startDetached(m_view->reload(false));
}

QCoro::Task<> QuotationDetailScreen::_convert() {
    if (m_busy) co_return;
    QPointer<QuotationDetailScreen> self(this);
    // A copy, so the sheet gets the quotation as it was when the button was pressed.
    const Json quote = m_quote;
    auto asking =
        showAppSheet<QString>(this, [quote](AppSheet* sheet) -> QWidget* { return new ConvertSheet(quote, sheet); });
    // An empty result means the sheet closed without saving.
    const std::optional<QString> body = co_await asking;
    if (!self || !body) co_return;
    m_busy = true;
    sync();
    try {
        auto converting = ApiClient::instance().post(
            QStringLiteral("/quotations/") + m_uid + QStringLiteral("/convert"), Json::parse(body->toStdString()));
        const Json answer = asMap(co_await converting);
        if (!self) co_return;
        showToast(this, savedText(QStringLiteral("Sale {no} saved."), QStringLiteral("Sale saved."),
                                  asStr(answer.value("no", Json()))));
        QCoro::Task<QVariant> showing =
            openScreen(this, QStringLiteral("sales.sale"), Json{{"uid", toStd(asStr(answer.value("uid", Json())))}});
        // Awaiting the sale screen keeps m_busy true until it closes, so the quotation cannot be
        // converted a second time meanwhile.
        co_await std::move(showing);
    } catch (...) {
        // A failed post or a failed screen open is reported only if this screen still exists.
        if (self) showError(this, std::current_exception());
    }
    if (!self) co_return;
    m_busy = false;
    sync();
}

// Opens the sale by its uid, not by the ref shown on the button. Does nothing without a uid.
QCoro::Task<> QuotationDetailScreen::_viewSale() {
    const Json sale = m_quote.value("sale", Json());
    const QString saleUid = sale.is_object() ? asStr(sale.value("uid", Json())) : QString();
    if (saleUid.isEmpty()) co_return;
    QCoro::Task<QVariant> showing = openScreen(this, QStringLiteral("sales.sale"), Json{{"uid", toStd(saleUid)}});
    co_await std::move(showing);
}

QCoro::Task<> QuotationDetailScreen::_delete() {
    if (m_busy) co_return;
    QPointer<QuotationDetailScreen> self(this);
    Json args = Json::object();
    args["ref"] = asStr(m_quote.value("ref", Json()));
    auto asking = confirmDialog(this, kasro::tr(QStringLiteral("Delete {ref}?"), args),
                                QStringLiteral("The quotation will be removed. Stock does not change."),
                                QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // m_busy is checked again after the dialog, since a conversion may have started while it was
    // open.
    if (!self || !ok || m_busy) co_return;
    m_busy = true;
    // m_deleting blocks reloads from this point on.
    m_deleting = true;
    sync();
    try {
        auto deleting = ApiClient::instance().del(QStringLiteral("/quotations/") + m_uid);
        co_await deleting;
        if (!self) co_return;
        showToast(this, QStringLiteral("Quotation deleted."));
        // busy is cleared before the page closes, and the early return skips the sync below.
        m_busy = false;
        PageStack::closePage(this, true);
        co_return;
    } catch (...) {
        if (!self) co_return;
        // On failure reloads are allowed again and the error is shown. busy is cleared after the
        // catch.
        m_deleting = false;
        showError(this, std::current_exception());
    }
    m_busy = false;
    sync();
}

}  // namespace kasro
