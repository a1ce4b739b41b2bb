/*
 * Builds a small form page for adding a product, with name, barcode, sale price and opening stock
 * fields, prefilled from the name and barcode given to the constructor. The Save button runs the
 * inherited FormPage::save() as a detached task. check(), send() and showFormError() override
 * FormPage hooks: check() validates the fields, send() posts the product and yields its uid, and
 * showFormError() shows a message under the fields.
 */
#include "screens/selling/new_product_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/records.h"
#include "screens/selling/sale_done.h"
#include "screens/selling/selling_common.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/layout.h"
#include "widgets/money_input.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {

NewProductPage::NewProductPage(QString name, QString barcode, QWidget* parent) : FormPage(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageTopBar(QStringLiteral("New product")));
    auto* body = new QWidget;
    body->setMaximumWidth(560);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(6);
    const FieldLook look{13, 40};
    // Each labelledField call adds a label and a line edit to the column. The fields appear in the
    // order of these calls.
    m_name = labelledField(col, QStringLiteral("Product name"), {}, nullptr, true, look);
    m_name->setText(name);
    // Caps the typed length: 150 characters for the name and 64 for the barcode.
    m_name->setMaxLength(150);
    m_barcode = labelledField(col, QStringLiteral("Barcode"), {}, nullptr, true, look);
    m_barcode->setText(barcode);
    m_barcode->setMaxLength(64);
    m_price = labelledField(col, QStringLiteral("Sale price"), {}, nullptr, true, look);
    ThousandsInputFormatter::attach(m_price);
    m_stock = labelledField(col, QStringLiteral("Opening stock"), {}, nullptr, true, look);
    ThousandsInputFormatter::attach(m_stock);
    m_error = new KitText(QString(), TextStyle{13, 600, 0, 0, [] { return AppColors::redInk(); }});
    m_error->setTranslated(false);
    m_error->hide();
    col->addWidget(m_error);
    col->addSpacing(8);
    // The click only starts save() and does not wait for it, so the button handler returns while
    // the request runs.
    m_save = new BusyButton(QStringLiteral("Save"), [this] { startDetached(save()); });
    setSaveButton(m_save);
    col->addWidget(m_save);
    col->addStretch(1);
    outer->addWidget(body, 1, Qt::AlignHCenter);
    (name.isEmpty() && !barcode.isEmpty() ? m_name : m_price)->setFocus();
}

void NewProductPage::paintEvent(QPaintEvent*) { paintPageBackground(this); }

std::optional<QString> NewProductPage::check() {
    // Only the name is required. The name is trimmed first, so a name of blanks fails too. Price
    // and stock may stay empty.
    if (m_name->text().trimmed().isEmpty()) return QStringLiteral("Enter the product name");
    return std::nullopt;
}

void NewProductPage::showFormError(const QString& sentence, bool translated) {
    // When translated is true the sentence is a key passed through kasro::tr; otherwise it is
    // shown as given.
    m_error->setText(translated ? kasro::tr(sentence) : sentence);
    // An empty sentence clears the message and hides the error line.
    m_error->setVisible(!sentence.isEmpty());
}

QCoro::Task<QVariant> NewProductPage::send() {
    Json body = Json::object();
    body["name"] = m_name->text().trimmed();
    // The barcode goes out as "sku", trimmed, and can be an empty string.
    body["sku"] = m_barcode->text().trimmed();
    body["price"] = parseMoney(m_price->text());
    const double stock = parseMoney(m_stock->text());
    // The "opening" block is sent only for a stock above zero. For example, "12" sends {"qty":
    // 12}, while "0" sends no opening stock at all.
    if (stock > 0) {
        Json opening = Json::object();
        opening["qty"] = stock;
        body["opening"] = opening;
    }
    QCoro::Task<Json> posting = ApiClient::instance().post(QStringLiteral("/medicines"), body);
    const Json saved = co_await std::move(posting);
    co_return QVariant(asStr(saved.value("uid", Json())));
}

}  // namespace kasro
