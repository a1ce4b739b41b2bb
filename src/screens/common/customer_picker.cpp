/*
 * Sales sheets for customers: a searchable chooser opened by pickSaleCustomer, a quick
 * new-customer form opened by addCustomerQuick, and a receive-payment form opened by
 * receivePayment. Each opener builds its widget inside showAppSheet and shares an optional result
 * with it. The widget fills that result and then closes the sheet with true; the opener returns
 * the result, or nothing when the sheet ended without a value. Server calls run in coroutines that
 * check a QPointer to their widget, and for most calls the sheet's state, after each await. The
 * chooser's "New" calls addCustomerQuick and the payment form's customer card calls
 * pickSaleCustomer, so sheets open over one another.
 */
#include "screens/common/customer_picker.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/pay_methods.h"
#include "core/perms.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/number_dialog.h"
#include "widgets/error_box.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/form.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/paged.h"
#include "widgets/pay_account_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/tone.h"

namespace kasro {

namespace customer_picker {

// Read from the session on every call, so labels follow the shop's current currency.
QString currency() { return Session::instance().currency(); }

// The sheets' fields: a little larger than the bill cards'.
QLineEdit* sheetField(QVBoxLayout* col, const QString& label, const QString& icon, KitText** labelOut = nullptr,
                      bool translated = true) {
    return labelledField(col, label, icon, labelOut, translated, FieldLook{12.5, 42});
}

}  // namespace customer_picker

// The word is translated and the balance is formatted in the shop's currency.
QString udhaarText(double balance) {
    return kasro::tr(QStringLiteral("Udhaar")) + " " + Fmt::money(Json(balance), customer_picker::currency());
}

QString customerUdhaarPill(const Json& customer) {
    const double balance = asDouble(asMap(customer).value("balance", Json()));
    // An empty string when the balance owes nothing; callers take that to mean no pill.
    return Money::owes(balance) ? udhaarText(balance) : QString();
}

namespace customer_picker {

// The card of one customer in the sheet's list, painted: name, phone, and the udhaar pill.
void paintCustomerRow(QPainter& p, const QRect& rect, const Json& row, bool hover) {
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, so it draws sharply inside the
    // rect.
    const QRectF card = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::line(), 1));
    p.setBrush(hover ? AppColors::bg() : AppColors::panel());
    p.drawRoundedRect(card, 12, 12);
    const QRect inner = rect.adjusted(16, 12, -16, -12);
    const QString pillText = customerUdhaarPill(row);
    int right = inner.right();
    if (!pillText.isEmpty()) {
        const QFont pillFont = uiFont(12, 600);
        // 10 px of padding on each side of the text: an 80 px text gives a 100 px pill, 24 px high
        // and right-aligned in the padded card.
        const int w = QFontMetrics(pillFont).horizontalAdvance(pillText) + 20;
        const QRectF pill(inner.right() - w + 1, inner.center().y() - 12, w, 24);
        QPainterPath path;
        path.addRoundedRect(pill, 12, 12);
        p.fillPath(path, toneBg(Tone::warn));
        p.setFont(pillFont);
        p.setPen(toneFg(Tone::warn));
        p.drawText(pill, Qt::AlignCenter, pillText);
        // The name and phone stop 10 px before the pill, or run to the padded right edge when
        // there is no pill.
        right = int(pill.left()) - 10;
    }
    const QRect text(inner.left(), inner.top(), right - inner.left(), inner.height());
    const QString phone = asStr(row.value("phone", Json())).trimmed();
    const QFont nameFont = uiFont(14.5, 700);
    p.setFont(nameFont);
    p.setPen(AppColors::ink());
    const QString name =
        QFontMetrics(nameFont).elidedText(asStr(row.value("name", Json())), Qt::ElideRight, text.width());
    // The name sits at the top with the phone at the bottom, or is centred vertically when there
    // is no phone.
    p.drawText(text, Qt::AlignLeft | (phone.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop), name);
    if (phone.isEmpty()) return;
    const QFont phoneFont = uiFont(12.5, 400);
    p.setFont(phoneFont);
    p.setPen(AppColors::muted());
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom,
               QFontMetrics(phoneFont).elidedText(phone, Qt::ElideRight, text.width()));
}

// A scrolling form shows whole where the window has room and scrolls only on a short window.
void fitScroll(QScrollArea* scroll, QWidget* content, int room, int width) {
    // Measured as styled: the style sheet's paddings only come with polishing.
    content->ensurePolished();
    // Children are polished too, since their style sheet paddings change their size hints.
    for (QWidget* w : content->findChildren<QWidget*>()) w->ensurePolished();
    content->layout()->invalidate();
    content->layout()->activate();
    // A viewport of 100 px or narrower gives way to the passed width.
    const int w = scroll->viewport()->width() > 100 ? scroll->viewport()->width() : width;
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    // For example, a 500 px form with 700 px of room gets min(502, 700) = 502 and shows whole.
    // With 300 px of room it gets 300 and scrolls. With 100 px of room the floor of 160 applies.
    scroll->setMinimumHeight(std::min(wanted + 2, std::max(160, room)));
}

// Fits the form again whenever its content asks for another size (an error shown, chips loaded).
class RefitOnLayout : public QObject {
public:
    // Parented to the content, so it is deleted with it.
    RefitOnLayout(QWidget* content, std::function<void()> fit) : QObject(content), m_fit(std::move(fit)) {
        content->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The refit is queued rather than run inside the filter, so it happens after the current
        // layout work. It uses this object as context, so it is dropped if the object is gone.
        // Returning false lets the event carry on.
        if (event->type() == QEvent::LayoutRequest) QTimer::singleShot(0, this, m_fit);
        return false;
    }

private:
    std::function<void()> m_fit;
};

QWidget* titleText(const QString& english) { return new KitText(english, TextStyle{18, 700, 0, 0, &AppColors::ink}); }

}  // namespace customer_picker

// ---- Customer sheet

CustomerSheet::CustomerSheet(AppSheet* sheet, std::shared_ptr<std::optional<Json>> result, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_result(std::move(result)) {
    setObjectName(QStringLiteral("customerSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 8, 20, 16);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(customer_picker::titleText(QStringLiteral("Choose customer")), 1);
    m_new = new KitButton(QStringLiteral("New"), QStringLiteral("person_add"), &textButtonStyle);
    m_new->setObjectName(QStringLiteral("customerNew"));
    m_new->setOnPressed([this] { add(); });
    head->addWidget(m_new);
    // The wide dialog's close button sits in the top right corner: keep the header clear of it.
    if (sheet && !sheet->isBottomSheet()) head->addSpacing(36);
    col->addLayout(head);

    m_search = new SearchField(QStringLiteral("Search name or phone"), 350);
    m_search->setAutofocus(true);
    // Every change to the search text reloads the list with the new query.
    connect(m_search, &SearchField::changed, this, [this](const QString& text) {
        m_query = text;
        load();
    });
    col->addWidget(m_search);

    m_body = new QStackedWidget;
    m_loadingView = new LoadingView;
    // The error view's retry runs the same load again.
    m_errorView = new ErrorView(QString(), [this] { load(); });
    auto* addButton = new KitButton(QStringLiteral("Add customer"), QStringLiteral("person_add"), &filledButtonStyle);
    addButton->setObjectName(QStringLiteral("customerAdd"));
    addButton->setOnPressed([this] { add(); });
    m_empty =
        new EmptyState(QStringLiteral("person_search"), QStringLiteral("No customers found"), QString(), addButton);
    m_list = new RowList;
    m_list->setFrameShape(QFrame::NoFrame);
    // Each row is its card and the 8 of space under it.
    m_list->setRowHeight([this](int row, int) {
        // A row with a phone is 74 px (a 66 px card plus the 8 px gap) and one without is 60 px;
        // an index past the rows counts as no phone.
        const bool phone = row < m_rows.size() && !asStr(m_rows[row].value("phone", Json())).trimmed().isEmpty();
        return phone ? 74 : 60;
    });
    m_list->setRowPainter([this](QPainter& p, const QRect& r, int row, const RowPaintState& state) {
        if (row < m_rows.size())
            customer_picker::paintCustomerRow(p, r.adjusted(0, 0, 0, -8), m_rows[row], state.hover);
    });
    // A tap stores that customer and closes the sheet; see pick.
    m_list->setOnTap([this](int row) { pick(row); });
    m_body->addWidget(m_loadingView);
    m_body->addWidget(m_errorView);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    col->addWidget(m_body, 1);

    // The content takes three quarters of the window's height.
    if (sheet) setFixedHeight(int(sheet->height() * 0.75));
    onThemeChanged(this, [this] { m_list->viewport()->update(); });
    onLangChanged(this, [this] { m_list->viewport()->update(); });
    // sync picks a view from the starting state before the first load answers.
    sync();
    load();
}

CustomerSheet::~CustomerSheet() = default;

QWidget* CustomerSheet::shownBody() const { return m_body->currentWidget(); }

// While loading with no rows and no error, the loading view shows. An error shows the error view
// even over old rows. With no rows after loading, the empty state shows. Otherwise, with rows, the
// list shows. A load that starts with old rows still present leaves the list on screen.
void CustomerSheet::sync() {
    if (m_loading && m_rows.isEmpty() && !m_error)
        m_body->setCurrentWidget(m_loadingView);
    else if (m_error) {
        m_errorView->setError(*m_error, false);
        m_body->setCurrentWidget(m_errorView);
    } else if (m_rows.isEmpty() && !m_loading)
        m_body->setCurrentWidget(m_empty);
    else if (!m_rows.isEmpty())
        m_body->setCurrentWidget(m_list);
}

QCoro::Task<> CustomerSheet::load() {
    // Each load takes a number: typing "a" then "ab" starts loads 1 and 2, and if load 1 answers
    // afterwards, 1 != 2 drops it.
    const int mine = ++m_loads;
    QPointer<CustomerSheet> self(this);
    const QString path = QStringLiteral("/customers");
    const ApiClient::Query query{{QStringLiteral("q"), m_query}};
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await ApiClient::instance().get(path, query);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer search or the sheet's end makes this answer stale.
    if (!self || mine != m_loads || !m_sheet || m_sheet->isFinished()) co_return;
    m_loading = false;
    if (failure) {
        // A failure leaves the rows from the last good answer in place; sync shows the error view
        // over them.
        m_error = errorMessage(failure);
    } else {
        m_rows.clear();
        for (const Json& row : PageResult::from(answer, 0).rows) m_rows << row;
        m_error.reset();
        // Only the row count is passed; the row height and painter callbacks read m_rows directly.
        m_list->setContent({}, int(m_rows.size()), {});
    }
    sync();
}

// Out-of-range rows and a missing sheet are ignored. Closing with true is what makes
// pickSaleCustomer return the stored row.
void CustomerSheet::pick(int row) {
    if (row < 0 || row >= m_rows.size() || !m_sheet) return;
    *m_result = m_rows[row];
    m_sheet->closeWith(true);
}

QCoro::Task<> CustomerSheet::add() {
    QPointer<CustomerSheet> self(this);
    // The search text becomes the new customer's name, and the phone starts empty.
    const QString name = m_search->text().trimmed();
    const QString phone;
    const std::optional<Json> added = co_await addCustomerQuick(this, name, phone);
    // Nothing is stored when the new-customer form is cancelled or refused, or when this sheet has
    // already ended.
    if (!self || !added || !m_sheet || m_sheet->isFinished()) co_return;
    *m_result = *added;
    m_sheet->closeWith(true);
}

QCoro::Task<std::optional<Json>> pickSaleCustomer(QWidget* context) {
    // Shared between the builder and the sheet widget, so the result outlives the widget once the
    // sheet closes.
    auto result = std::make_shared<std::optional<Json>>();
    std::function<QWidget*(AppSheet*)> builder = [result](AppSheet* sheet) { return new CustomerSheet(sheet, result); };
    SheetOptions options;
    options.maxWidth = 560;
    const std::optional<bool> done = co_await showAppSheet<bool>(context, builder, options);
    // With no value from the sheet, the result is nothing; otherwise it is whatever the widget
    // stored, which is still empty unless a customer was chosen or added.
    if (!done) co_return std::nullopt;
    co_return *result;
}

// ---- New customer

NewCustomerDialog::NewCustomerDialog(AppSheet* sheet, std::shared_ptr<std::optional<Json>> result, const QString& name,
                                     const QString& phone, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_result(std::move(result)) {
    setObjectName(QStringLiteral("newCustomerDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 8, 24, 18);
    outer->setSpacing(14);
    outer->addWidget(customer_picker::titleText(QStringLiteral("New customer")));
    auto* fields = new QWidget;
    m_fields = fields;
    auto* col = new QVBoxLayout(fields);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_errorBox = new ErrorBox(QString());
    m_errorBox->hide();
    col->addWidget(m_errorBox);
    col->addSpacing(6);
    m_name = customer_picker::sheetField(col, QStringLiteral("Name"), QStringLiteral("person"));
    m_name->setObjectName(QStringLiteral("newCustomerName"));
    m_name->setText(name);
    col->addSpacing(6);
    m_phone = customer_picker::sheetField(col, QStringLiteral("Phone (optional)"), QStringLiteral("phone"));
    m_phone->setObjectName(QStringLiteral("newCustomerPhone"));
    phoneOnly(m_phone);
    m_phone->setText(phone);
    col->addSpacing(6);
    m_address = customer_picker::sheetField(col, QStringLiteral("Address (optional)"), QStringLiteral("home"));
    m_address->setObjectName(QStringLiteral("newCustomerAddress"));
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(fields);
    fields->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    // Sizes the scroll area now; the filter below refits it whenever the fields' layout changes.
    fitFields();
    new customer_picker::RefitOnLayout(fields, [this] { fitFields(); });

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), &textButtonStyle);
    m_cancel->setObjectName(QStringLiteral("newCustomerCancel"));
    m_cancel->setOnPressed([this] {
        // Cancel does nothing while a save is running.
        if (m_sheet && !m_busy) m_sheet->dismiss();
    });
    m_save = new BusyButton(QStringLiteral("Save"), [this] { save(); });
    m_save->setObjectName(QStringLiteral("newCustomerSave"));
    m_save->setMinimumWidth(110);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    outer->addLayout(actions);
    // Enter in the last field saves (the app otherwise moves the focus on with Enter).
    EnterMovesFocus::setDefaultButton(this, m_save);
    // Enter in the address field saves the same way the Save button does.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { save(); });
    // A save under way keeps the dialog open.
    if (sheet) sheet->setDismissGuard([guard = QPointer<NewCustomerDialog>(this)] { return !guard || !guard->m_busy; });
    m_name->setFocus();
}

void NewCustomerDialog::setError(std::optional<QString> error) {
    // No error hides the box. The form is refitted because the box's height changes.
    m_errorBox->setMessage(error.value_or(QString()));
    m_errorBox->setVisible(error.has_value());
    fitFields();
}

// The fields show whole where the window has room; they scroll only on a short window.
void NewCustomerDialog::fitFields() {
    // The room is the sheet's height minus 200, or 480 with no sheet. 420 is the content width
    // that addCustomerQuick's 468 maximum leaves after the 24 px side margins.
    customer_picker::fitScroll(m_scroll, m_fields, m_sheet ? m_sheet->height() - 200 : 480, 420);
}

// Disabling Cancel matches the dismiss guard: the form cannot be left mid-save.
void NewCustomerDialog::setBusy(bool busy) {
    m_busy = busy;
    m_save->setBusy(busy);
    m_cancel->setEnabled(!busy);
}

QCoro::Task<> NewCustomerDialog::save() {
    // Stops a second save, for example Enter in the address field pressed during a running save.
    if (m_busy) co_return;
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    const QString address = m_address->text().trimmed();
    // Only the name is required; phone and address may be sent empty.
    if (name.isEmpty()) {
        setError(QStringLiteral("Enter a name"));
        co_return;
    }
    QPointer<NewCustomerDialog> self(this);
    setBusy(true);
    setError(std::nullopt);
    Json body = Json::object();
    body["name"] = name;
    body["phone"] = phone;
    body["address"] = address;
    // A customer added here always starts with a zero opening balance and no note.
    body["opening_balance"] = 0;
    body["note"] = "";
    const QString path = QStringLiteral("/customers");
    std::exception_ptr failure;
    Json added;
    try {
        added = co_await ApiClient::instance().post(path, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        setError(errorMessage(failure));
        setBusy(false);
        co_return;
    }
    // The new customer's full record is fetched back by the uid the save returned.
    const QString uid = asStr(asMap(added).value("uid", Json()));
    Json record;
    bool read = false;
    const QString recordPath = QStringLiteral("/customers/") + uid;
    const ApiClient::Query noQuery;
    try {
        record = co_await ApiClient::instance().get(recordPath, noQuery);
        // Only a JSON object counts as a successful read.
        read = record.is_object();
    } catch (...) {
        read = false;
    }
    if (!self) co_return;
    if (!read) {
        // Saved, but the read back failed: what was entered is the customer.
        record = Json::object();
        record["uid"] = uid;
        record["name"] = name;
        record["phone"] = phone;
        record["address"] = address;
        // A zero balance matches the zero opening balance sent.
        record["balance"] = 0;
    }
    setBusy(false);
    *m_result = record;
    if (m_sheet) m_sheet->closeWith(true);
}

QCoro::Task<std::optional<Json>> addCustomerQuick(QWidget* context, QString name, QString phone) {
    const Session& session = Session::instance();
    // Either the customersAdd or the salesAdd permission allows adding. Without either, a toast
    // shows and no form opens.
    if (!session.can(perm::customersAdd()) && !session.can(perm::salesAdd())) {
        showToast(context,
                  QStringLiteral("The shop owner has not let you add customers. Ask them under Roles & permissions."),
                  {.error = true});
        co_return std::nullopt;
    }
    auto result = std::make_shared<std::optional<Json>>();
    std::function<QWidget*(AppSheet*)> builder = [result, name, phone](AppSheet* sheet) {
        return new NewCustomerDialog(sheet, result, name, phone);
    };
    SheetOptions options;
    options.maxWidth = 468;  // 420 of content and its margins
    const std::optional<bool> done = co_await showAppSheet<bool>(context, builder, options);
    if (!done) co_return std::nullopt;
    co_return *result;
}

// ---- Payment

PaymentSheet::PaymentSheet(AppSheet* sheet, std::optional<Json> customer, QWidget* parent)
    : QWidget(parent), m_sheet(sheet) {
    setObjectName(QStringLiteral("paymentSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    m_inner = inner;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(20, 8, 20, 18);
    col->setSpacing(12);
    col->addWidget(customer_picker::titleText(QStringLiteral("Receive payment")));
    m_errorBox = new ErrorBox(QString());
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    auto* who = new QWidget;
    auto* whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(0, 0, 0, 0);
    whoRow->setSpacing(12);
    whoRow->addWidget(new IconBadge(QStringLiteral("person"), Tone::ok, 36));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_customerName = new KitText(QString(), TextStyle{14.5, 700});
    m_customerName->setFit(KitText::Fit::Elide);
    m_customerBalance = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_customerBalance->setTranslated(false);
    names->addWidget(m_customerName);
    names->addWidget(m_customerBalance);
    whoRow->addLayout(names, 1);
    whoRow->addWidget(new IconGlyph(QStringLiteral("chevron_right"), 22, &AppColors::muted));
    // Tapping the customer card opens the chooser to pick or change the customer.
    auto* card = new AppCard(who, {.insets = QMargins(14, 12, 10, 12), .onTap = [this] { chooseCustomer(); }});
    card->setObjectName(QStringLiteral("paymentCustomer"));
    m_customerCard = card;
    col->addWidget(card);

    auto* amountBox = new QVBoxLayout;
    amountBox->setSpacing(6);
    // The label carries the shop's currency as written.
    m_amount = customer_picker::sheetField(amountBox, QStringLiteral("Amount (") + customer_picker::currency() + ")",
                                           QStringLiteral("payments"), &m_amountLabel, false);
    m_amount->setObjectName(QStringLiteral("paymentAmount"));
    moneyOnly(m_amount);
    col->addLayout(amountBox);

    // Selecting a chip stores its account code and method for the save and marks that chip as
    // selected.
    m_chips = new PayAccountChips(
        m_accountCode,
        [this](const QString& code, const QString& method) {
            m_accountCode = code;
            m_method = method;
            m_chips->setSelectedCode(code);
        },
        QStringLiteral("Received into"));
    col->addWidget(m_chips);

    auto* noteBox = new QVBoxLayout;
    noteBox->setSpacing(6);
    m_note = customer_picker::sheetField(noteBox, QStringLiteral("Note (optional)"), QStringLiteral("notes"));
    m_note->setObjectName(QStringLiteral("paymentNote"));
    col->addLayout(noteBox);
    col->addSpacing(4);

    m_save = new BusyButton(
        QStringLiteral("Save payment"), [this] { save(); }, false, QStringLiteral("check"));
    m_save->setObjectName(QStringLiteral("paymentSave"));
    m_save->setFixedHeight(50);
    col->addWidget(m_save);
    col->addStretch(1);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Tall enough for the whole form where the window allows it; it scrolls otherwise.
    fit();
    new customer_picker::RefitOnLayout(inner, [this] { fit(); });

    // syncCustomer reruns on a language change because the "Udhaar" word in the balance line is
    // translated.
    onLangChanged(this, [this] { syncCustomer(); });
    if (customer) setCustomer(*customer);
    syncCustomer();
}

void PaymentSheet::setCustomer(const Json& customer) {
    m_customer = asMap(customer);
    const double balance = asDouble(m_customer->value("balance", Json()));
    // When the customer owes, the amount is prefilled with the balance through Fmt::qty; otherwise
    // it is cleared.
    m_amount->setText(Money::owes(balance) ? Fmt::qty(Json(balance)) : QString());
    syncCustomer();
}

void PaymentSheet::syncCustomer() {
    // With no customer, the card shows a translated prompt and hides the balance line.
    if (!m_customer) {
        m_customerName->setTranslated(true);
        m_customerName->setText(QStringLiteral("Choose customer"));
        m_customerBalance->hide();
        return;
    }
    m_customerName->setTranslated(false);
    m_customerName->setText(asStr(m_customer->value("name", Json())));
    m_customerBalance->setText(udhaarText(asDouble(m_customer->value("balance", Json()))));
    m_customerBalance->show();
}

QCoro::Task<> PaymentSheet::chooseCustomer() {
    // No chooser opens while a payment is being saved.
    if (m_busy) co_return;
    QPointer<PaymentSheet> self(this);
    const std::optional<Json> picked = co_await pickSaleCustomer(this);
    if (!self || !picked) co_return;
    setCustomer(*picked);
}

void PaymentSheet::setError(std::optional<QString> error) {
    m_errorBox->setMessage(error.value_or(QString()));
    m_errorBox->setVisible(error.has_value());
    fit();
}

void PaymentSheet::fit() {
    const bool dialog = m_sheet && !m_sheet->isBottomSheet();
    // The room is the sheet's height minus 60, or 600 with no sheet. A dialog or a missing sheet
    // measures at 520 px; a bottom sheet measures at its own width.
    customer_picker::fitScroll(m_scroll, m_inner, m_sheet ? m_sheet->height() - 60 : 600,
                               dialog || !m_sheet ? 520 : m_sheet->width());
}

void PaymentSheet::setBusy(bool busy) {
    m_busy = busy;
    m_save->setBusy(busy);
}

QCoro::Task<> PaymentSheet::save() {
    if (m_busy) co_return;
    // Text that does not read as a number counts as 0, and 0 fails the amount check below.
    const double amount = readNumber(m_amount->text()).value_or(0);
    if (!m_customer) {
        setError(QStringLiteral("Choose a customer"));
        co_return;
    }
    // Written as !(amount > 0) so that zero, negative amounts and NaN are all refused.
    if (!(amount > 0)) {
        setError(QStringLiteral("Enter an amount"));
        co_return;
    }
    QPointer<PaymentSheet> self(this);
    setBusy(true);
    setError(std::nullopt);
    Json body = Json::object();
    body["customer_uid"] = asStr(m_customer->value("uid", Json()));
    body["amount"] = amount;
    body["method"] = m_method;
    body["account_code"] = m_accountCode;
    body["note"] = m_note->text().trimmed();
    const QString path = QStringLiteral("/payments");
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await ApiClient::instance().post(path, body);
    } catch (...) {
        failure = std::current_exception();
    }
    // The answer is ignored once the form is gone or the sheet has ended.
    if (!self || !m_sheet || m_sheet->isFinished()) co_return;
    setBusy(false);
    if (failure) {
        setError(errorMessage(failure));
        co_return;
    }
    // savedText is given a "{no}" message, a fallback message without a number, and the answer's
    // "no".
    showToast(this, savedText(QStringLiteral("Payment {no} saved."), QStringLiteral("Payment saved."),
                              asStr(asMap(answer).value("no", Json()))));
    m_sheet->closeWith(true);
}

QCoro::Task<bool> receivePayment(QWidget* context, std::optional<Json> customer) {
    std::function<QWidget*(AppSheet*)> builder = [customer](AppSheet* sheet) {
        return new PaymentSheet(sheet, customer);
    };
    SheetOptions options;
    options.maxWidth = 520;
    const std::optional<bool> done = co_await showAppSheet<bool>(context, builder, options);
    // True only when the form saved and closed the sheet with true; any other ending gives false.
    co_return done.value_or(false);
}

}  // namespace kasro
