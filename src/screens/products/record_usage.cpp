/*
 * Builds the sheet that records how much of a product was used: a quantity field with an "All"
 * button beside it, an optional note, Cancel and Save. Every edit, language change and change of
 * the busy state runs through sync, which shows the over-stock error and enables the buttons from
 * qty(), over() and m_busy. Saving posts the quantity and note to the product's "use" endpoint
 * through apiCall and, on an answer, closes the sheet with true. showRecordUsage opens the sheet
 * and turns a dismissal into false.
 */
#include "screens/products/record_usage.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/look.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {
// A quantity this close above the stock is the stock itself, written with fewer decimals.
constexpr double kUsageSlack = 0.0001;
}  // namespace

// The stock is read once here, 0 when the record has none. over(), the "All" label and the error
// all compare against this value for the life of the dialog.
_RecordUsageDialog::_RecordUsageDialog(const Json& product, AppSheet* sheet, QWidget* parent)
    : QWidget(parent), m_product(product), m_stock(asDouble(product.value("stock", Json(0)))), m_sheet(sheet) {
    m_name = new KitText(asStr(product.value("name", Json())), TextStyle{13.5, 600, 0, 0, &AppColors::muted});
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    m_help = new KitText(
        QStringLiteral("Enter how much was used. It leaves stock and shows as Raw Materials Used in your accounts."),
        TextStyle{13, 400, 0, 0, &AppColors::muted});
    m_help->setFit(KitText::Fit::Wrap);

    m_qty = FormField::make(FieldKind::text, QString());
    m_qty->labelText()->setTranslated(false);
    m_qty->setHint(QStringLiteral("0"), false);
    m_qty->lineEdit()->setValidator(decimalInput());
    m_qty->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_qty->errorText()->setMaxLines(2);
    m_all = new KitButton(QString(), QString(), outlinedButtonStyle);
    m_all->setTranslated(false);
    // Fills the field with the whole stock and re-checks the buttons at once.
    m_all->setOnPressed([this] {
        m_qty->setText(numText(Json(m_stock)));
        sync();
    });
    // Beside the input itself, so that the error under it never moves the button.
    m_qty->inputRow()->addWidget(m_all);

    m_note = FormField::make(FieldKind::text, QStringLiteral("Note (optional)"));
    m_note->setHint(QStringLiteral("e.g. raita and lassi"));
    m_note->lineEdit()->setMaxLength(60);

    auto* buttons = new QWidget;
    auto* actions = new QHBoxLayout(buttons);
    actions->setContentsMargins(0, 4, 0, 0);
    actions->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), textButtonStyle);
    m_save = new BusyButton(
        QStringLiteral("Save usage"), [this] { startDetached(_save()); }, false, QStringLiteral("soup_kitchen"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    // Held weakly, so a Cancel press after the sheet is gone does nothing.
    QPointer<AppSheet> s(sheet);
    m_cancel->setOnPressed([s] {
        if (s) s->dismiss();
    });

    auto* body = new SheetBody(QStringLiteral("Record usage"), {m_name, m_help, m_qty, m_note, buttons});
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(body);

    connect(m_qty->lineEdit(), &QLineEdit::textChanged, this, [this] { sync(); });
    EnterMovesFocus::setHandlesEnter(m_qty->lineEdit());
    // Enter in the quantity saves directly. _save repeats the guards of the Save button, so Enter
    // with a blank or too large quantity does nothing.
    connect(m_qty->lineEdit(), &QLineEdit::returnPressed, this, [this] { startDetached(_save()); });
    QLineEdit* edit = m_qty->lineEdit();
    // Deferred by one event-loop turn so focus is given once the sheet is built. The edit is the
    // timer's context, so the call is dropped if the edit is deleted first.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    onLangChanged(this, [this] {
        retranslate();
        sync();
    });
    retranslate();
    sync();
}

double _RecordUsageDialog::qty() const { return numOf(m_qty->lineEdit()); }

// With a stock of 2.5, typing 2.50005 is not over (it is within 0.0001), while 2.5002 is.
bool _RecordUsageDialog::over() const { return qty() > m_stock + kUsageSlack; }

void _RecordUsageDialog::retranslate() {
    const QString unit = asStr(m_product.value("unit", Json())).trimmed();
    // A unit of "kg" gives "Quantity used (kg)". A blank unit gives the translated word "Unit" in
    // the brackets.
    m_qty->labelText()->setText(kasro::tr(QStringLiteral("Quantity used")) + QStringLiteral(" (") +
                                (unit.isEmpty() ? kasro::tr(QStringLiteral("Unit")) : unit) + QStringLiteral(")"));
    m_all->setLabel(kasro::tr(QStringLiteral("All ({n})"), Json{{"n", Fmt::qty(Json(m_stock))}}));
}

void _RecordUsageDialog::sync() {
    if (over()) {
        m_qty->setError(kasro::tr(QStringLiteral("Only {n} in stock"), Json{{"n", Fmt::stockOf(m_product)}}), false);
    } else {
        m_qty->setError(std::nullopt);
    }
    // "All" is off when the stock is zero or below, since there is nothing to take.
    m_all->setEnabled(m_stock > 0 && !m_busy);
    m_cancel->setEnabled(!m_busy);
    m_save->setBusy(m_busy);
    // Save is on only for a positive quantity within the stock while no request is running.
    m_save->setEnabled(qty() > 0 && !over() && !m_busy);
}

QCoro::Task<> _RecordUsageDialog::_save() {
    const double used = qty();
    // Written as !(used > 0) so a NaN quantity is refused as well as zero and negatives.
    if (m_busy || !(used > 0)) co_return;
    if (over()) co_return;  // the field says so already
    // The dialog can be closed while the request runs. The pointer is checked after the await
    // before any member is touched.
    QPointer<_RecordUsageDialog> self(this);
    m_busy = true;
    sync();
    const QString uid = textOf(m_product.value("uid", Json()));
    const Json body{{"qty", used}, {"note", m_note->text().trimmed()}};
    std::function<QCoro::Task<Json>()> request = [uid, body] {
        return ApiClient::instance().post(QStringLiteral("/medicines/") + uid + QStringLiteral("/use"), body);
    };
    // An empty answer means the call did not succeed. The busy state is still cleared below, so
    // the dialog stays open and the user can try again.
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(sending);
    if (!self) co_return;
    m_busy = false;
    sync();
    if (!answer) co_return;
    showToast(this, QStringLiteral("Usage saved"));
    // m_sheet is a weak pointer, so nothing is closed if the sheet went away during the request.
    if (m_sheet) m_sheet->closeWith(true);
}

// The product is captured by value for the builder. A sheet closed without a result gives no
// value, which value_or turns into false.
QCoro::Task<bool> showRecordUsage(QWidget* context, Json product) {
    std::function<QWidget*(AppSheet*)> builder = [product](AppSheet* sheet) -> QWidget* {
        return new _RecordUsageDialog(product, sheet);
    };
    QCoro::Task<std::optional<bool>> asking = showAppSheet<bool>(context, builder, SheetOptions{.maxWidth = 420});
    const std::optional<bool> saved = co_await std::move(asking);
    co_return saved.value_or(false);
}

}  // namespace kasro
