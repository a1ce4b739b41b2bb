// The supplier card and the payment card of the Add stock page.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/purchases/purchase_form_screen.h"
#include "screens/purchases/purchase_parts.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_row.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/pay_account_chips.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Writes only when the text differs, so a sync that runs while the user is typing leaves the
// cursor and undo history alone. setText emits textChanged but not textEdited, so this never
// re-enters the edit handlers below.
void putFieldText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

// Builds the supplier card and the payment card. Every control writes its edit straight into the
// form's fields and calls changed(). sync() reads those fields back into the controls, so the
// shown values follow the form and are not kept here.
PurchaseDetails::PurchaseDetails(PurchaseFormScreen* form, std::function<void()> onSave, QWidget* parent)
    : QWidget(parent), m_form(form), m_onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("purchaseDetails"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // ---- supplier, invoice number, date
    auto* first = new QWidget;
    auto* fc = new QVBoxLayout(first);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(12);
    auto* supplierCol = new QVBoxLayout;
    supplierCol->setSpacing(6);
    m_supplierLabel = new KitText(QStringLiteral("Supplier"), TextStyle{12, 600, 0, 0, &AppColors::inkSoft});
    supplierCol->addWidget(m_supplierLabel);
    auto* supplierRow = new QHBoxLayout;
    supplierRow->setSpacing(8);
    m_supplier = new KitCombo(42);
    m_supplier->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_supplier->setMinimumContentsLength(10);
    m_supplier->setObjectName(QStringLiteral("supplier"));
    // activated fires only on a user choice, not on the setCurrentIndex in syncSuppliers. The item
    // data is the supplier uid, and the "No supplier" item carries an empty string, so picking it
    // clears _supplierUid.
    connect(m_supplier, &QComboBox::activated, this, [this](int index) {
        m_form->_supplierUid = m_supplier->itemData(index).toString();
        m_form->changed();
    });
    supplierRow->addWidget(m_supplier, 1);
    ButtonStyle plus;
    plus.background = [] { return AppColors::teal100(); };
    plus.foreground = [] { return AppColors::teal800(); };
    plus.minimumSize = {42, 42};
    plus.paddingH = 0;
    plus.iconGap = 0;
    plus.iconPx = 22;
    m_newSupplier = new KitButton(QString(), QStringLiteral("add"), plus);
    m_newSupplier->setFixedSize(42, 42);
    // The coroutine is started without being awaited, so the press handler returns at once.
    m_newSupplier->setOnPressed([this] { startDetached(m_form->_newSupplier()); });
    supplierRow->addWidget(m_newSupplier);
    supplierCol->addLayout(supplierRow);
    m_supplierHelp =
        new KitText(QStringLiteral("No suppliers yet. Tap + to add one."), TextStyle{12, 400, 0, 0, &AppColors::muted});
    supplierCol->addWidget(m_supplierHelp);
    fc->addLayout(supplierCol);
    m_invoice = FormField::make(FieldKind::text, QStringLiteral("Invoice no"));
    m_invoice->setHint(QStringLiteral("Automatic"));
    m_invoice->lineEdit()->setMaxLength(80);
    m_invoice->setObjectName(QStringLiteral("invoice"));
    // textEdited fires for typing only, so putFieldText writing the same field during sync does
    // not call changed() again.
    connect(m_invoice->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form->_invoiceText = text;
        m_form->changed();
    });
    fc->addWidget(m_invoice);
    m_date =
        new DateField(QStringLiteral("Date"), m_form->_date.date(), [this] { startDetached(m_form->_pickDate()); });
    fc->addWidget(m_date);
    col->addWidget(new AppCard(first));

    // ---- payment
    auto* pay = new QWidget;
    auto* pc = new QVBoxLayout(pay);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(10);
    m_items = new InfoRow(QStringLiteral("Items"), QStringLiteral("0"));
    m_totalRow = new InfoRow(QStringLiteral("Total"), QString(), true, &AppColors::teal800);
    pc->addWidget(m_items);
    pc->addWidget(m_totalRow);
    auto* chips = new FlowRow(8);
    // Each chip's key is what lands in _payMode ("full", "partial" or "credit"). The label is only
    // the English text for display.
    for (const auto& [mode, label] :
         {std::pair{"full", "Paid in full"}, std::pair{"partial", "Partial"}, std::pair{"credit", "Credit (udhaar)"}}) {
        auto* chip = new ChoiceChip(QString());
        chip->setCheckable(true);
        // The untranslated label is kept on the chip, and sync() translates it on every pass, so a
        // language change reaches the chips without rebuilding them.
        chip->setProperty("english", QString::fromLatin1(label));
        const QString key = QString::fromLatin1(mode);
        connect(chip, &QAbstractButton::clicked, this, [this, key] {
            m_form->_payMode = key;
            m_form->changed();
        });
        m_payChips.insert(key, chip);
        chips->add(chip);
    }
    pc->addWidget(chips);
    // The field is only shown for the "partial" mode, and its label, with the currency, is set in
    // sync().
    m_paid = FormField::make(FieldKind::text, QString());
    m_paid->lineEdit()->setValidator(decimalInput());
    m_paid->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_paid->lineEdit()->setMaxLength(14);
    m_paid->setObjectName(QStringLiteral("paidNow"));
    connect(m_paid->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form->_paidText = text;
        m_form->changed();
    });
    pc->addWidget(m_paid);
    m_accounts = new PayAccountChips(
        m_form->_accountCode,
        [this](const QString& code, const QString& method) {
            m_form->_accountCode = code;
            m_form->_method = method;
            m_form->changed();
        },
        QStringLiteral("Paid from"));
    pc->addWidget(m_accounts);
    m_payable = new InfoRow(QStringLiteral("Payable to supplier"), QString(), true, &AppColors::red500);
    m_payable->labelText()->setStyle(TextStyle{13.5, 700});
    pc->addWidget(m_payable);
    m_payableHint = new KitText(QStringLiteral("To keep a payable, pick the supplier."),
                                TextStyle{12, 400, 0, 0, &AppColors::muted});
    pc->addWidget(m_payableHint);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(10);
    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(2);
    m_pricesTitle = new KitText(QStringLiteral("Update sale prices"), TextStyle{13.5, 600});
    m_pricesSub = new KitText(QStringLiteral("Use these sale prices for the products from now on."),
                              TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_pricesSub->setFit(KitText::Fit::Wrap);
    switchText->addWidget(m_pricesTitle);
    switchText->addWidget(m_pricesSub);
    switchRow->addLayout(switchText, 1);
    m_prices = new KitSwitch;
    m_prices->setCheckable(true);
    // Unlike the text fields, toggled also fires for the setChecked call in sync(). The m_syncing
    // check keeps that echo from writing back and calling changed() again.
    connect(m_prices, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_syncing) return;
        m_form->_updatePrices = on;
        m_form->changed();
    });
    switchRow->addWidget(m_prices, 0, Qt::AlignVCenter);
    pc->addLayout(switchRow);
    m_note = FormField::make(FieldKind::text, QStringLiteral("Note (optional)"));
    m_note->lineEdit()->setMaxLength(255);
    m_note->setObjectName(QStringLiteral("note"));
    connect(m_note->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form->_noteText = text;
        m_form->changed();
    });
    pc->addWidget(m_note);
    m_save = new BusyButton(
        QStringLiteral("Save stock"),
        [this] {
            if (m_onSave) m_onSave();
        },
        false, QStringLiteral("check"));
    m_save->setObjectName(QStringLiteral("saveStock"));
    pc->addWidget(m_save);
    col->addWidget(new AppCard(pay));

    // Clearing the key forces syncSuppliers to rebuild the combo. Without it, the "No supplier"
    // item would keep its old icon colour and translated text after a look or language change.
    onLookChanged(this, [this] {
        m_supplierKey.clear();
        sync();
    });
    sync();
}

// The chosen uid counts as shown only while it is still in the supplier list. Otherwise shown
// stays empty and the combo falls back to "No supplier".
void PurchaseDetails::syncSuppliers() {
    const Json& list = m_form->_suppliers;
    QString shown;
    // For example, with 3 suppliers and "u7" chosen, the key is "3|u7". If "u7" is no longer
    // listed, the key becomes "3|" and the combo is rebuilt showing "No supplier".
    for (const Json& s : list)
        if (textOf(fieldOf(s, "uid")) == m_form->_supplierUid) shown = m_form->_supplierUid;
    // Built afresh when the suppliers or the choice change.
    const QString key = QString::number(list.size()) + QLatin1Char('|') + shown;
    // This is set before the early return, so the help line tracks an empty list even when the
    // combo is not rebuilt.
    m_supplierHelp->setVisible(list.empty());
    if (key == m_supplierKey) return;
    m_supplierKey = key;
    // clear() and addItem() emit index-change signals, and the blocker keeps them from reaching
    // any listeners while the items are replaced.
    const QSignalBlocker quiet(m_supplier);
    m_supplier->clear();
    m_supplier->addItem(iconPixmap(QStringLiteral("local_shipping"), 18, AppColors::muted()),
                        kasro::tr(QStringLiteral("No supplier")), QString());
    for (const Json& s : list) m_supplier->addItem(asStr(fieldOf(s, "name")), textOf(fieldOf(s, "uid")));
    // findData gives -1 for a uid that is not found, and std::max turns that into index 0, the "No
    // supplier" item.
    m_supplier->setCurrentIndex(std::max(0, m_supplier->findData(shown)));
}

void PurchaseDetails::sync() {
    // This guards against re-entry. A setter below whose signal leads back to changed() would
    // otherwise start a nested sync halfway through this one.
    if (m_syncing) return;
    m_syncing = true;
    const QString currency = Session::instance().currency();
    syncSuppliers();
    const Session& s = Session::instance();
    m_newSupplier->setVisible(s.can(QStringLiteral("suppliers.add")) || s.can(QStringLiteral("purchases.add")));
    m_newSupplier->setToolTip(kasro::tr(QStringLiteral("New supplier")));
    putFieldText(m_invoice->lineEdit(), m_form->_invoiceText);
    m_date->setValue(m_form->_date.date());

    // The items count, the total, the paid amount and the payable are all derived afresh from the
    // lines that currently have a quantity. Nothing is cached between syncs.
    const auto used = m_form->_used();
    const double total = purchaseTotal(used);
    const double paid = m_form->_paidNow(total);
    m_items->setValue(QString::number(used.size()));
    m_totalRow->setValue(Fmt::money(Json(total), currency));
    for (auto it = m_payChips.cbegin(); it != m_payChips.cend(); ++it) {
        it.value()->setText(kasro::tr(it.value()->property("english").toString()));
        it.value()->setChecked(it.key() == m_form->_payMode);
    }
    const bool partial = m_form->_payMode == QLatin1String("partial");
    m_paid->setVisible(partial);
    m_paid->labelText()->setText(
        kasro::tr(QStringLiteral("Paid now ({currency})"), Json{{"currency", toStd(currency)}}));
    putFieldText(m_paid->lineEdit(), m_form->_paidText);
    // The "Paid from" account choice only matters, and is only shown, when some money is paid now.
    m_accounts->setVisible(paid > 0);
    m_accounts->setSelectedCode(m_form->_accountCode);
    // For example, a total of 1000 with 400 paid leaves 600 payable. Under credit the whole 1000
    // is payable, and paid in full leaves nothing owed, so the row hides.
    const bool due = Money::owes(total - paid);
    m_payable->setVisible(due);
    m_payable->setValue(Fmt::money(Json(total - paid), currency));
    // A remainder can only be kept as owed to a named supplier, so the hint appears while money is
    // due and no supplier is picked.
    m_payableHint->setVisible(due && m_form->_supplierUid.isEmpty());
    m_prices->setChecked(m_form->_updatePrices);
    putFieldText(m_note->lineEdit(), m_form->_noteText);
    // Saving stays disabled until at least one product line has a quantity above zero.
    m_save->setEnabled(!used.empty());
    m_save->setBusy(m_form->_busy);
    m_syncing = false;
}

}  // namespace kasro
