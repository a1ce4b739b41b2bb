/*
 * Builds three settings cards (low-stock level, password change, account deletion) and the small
 * layout helpers they share. The low-stock card keeps the "/inventory/reorder" answer in m_info
 * and rebuilds every visible part from it and the session's rights in sync(), which runs on
 * typing, radio toggles, session changes and look changes. Saving puts the typed level and chosen
 * scope to the service, stores it as the "reorder_default" setting, then reloads the answer. The
 * password card posts current and new password through runAction. The delete card opens a sheet
 * whose dialog posts to "/auth/delete-account", stops sync, wipes local data for owners and signs
 * out.
 */
#include "screens/settings/settings_cards.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/store.h"
#include "screens/common/account_kit.h"
#include "sync/sync_service.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/pay_account_chips.h"

namespace kasro {

namespace settings_ui {

// Muted helper-text style shared by all three cards: 13 px by default, weight 400, line height
// 1.35.
TextStyle cardMuted(double px = 13) { return TextStyle{px, 400, 0, 1.35, &AppColors::muted}; }

// Gives owner a margin-free layout holding one AppCard around a new inner widget, and returns the
// inner's column (12 px spacing), so callers add rows straight into the card; innerOut receives
// the inner widget only when non-null.
QVBoxLayout* cardColumn(QWidget* owner, QWidget** innerOut) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner));
    if (innerOut) *innerOut = inner;
    return col;
}

// Pins its own width and lets the child fill it, so the child is always laid out at exactly width.
FixedWidthBox::FixedWidthBox(QWidget* child, int width) : m_child(child), m_width(width) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    setFixedWidth(width);
    // A new help or error line changes the child's height: the box asks for it again.
    child->installEventFilter(this);
}

// Only the child's LayoutRequest triggers updateGeometry, so parents query sizeHint again; every
// event still goes on to the base filter unchanged.
bool FixedWidthBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// The height is the child's height-for-width at the pinned width, so a help line that wraps there
// is counted in full.
QSize FixedWidthBox::sizeHint() const { return {m_width, m_child->heightForWidth(m_width)}; }

// Minimum equals the hint, so layouts cannot squeeze the box below the wrapped height.
QSize FixedWidthBox::minimumSizeHint() const { return sizeHint(); }

// Reads key as a whole number, a missing key counting as 0, and returns it as decimal text; sync
// compares these texts with "1" to choose singular wording.
QString levelText(const Json& info, const char* key) { return QString::number(asInt(info.value(key, Json(0)))); }

}  // namespace settings_ui

// ---------------------------------------------------------------- low-stock level

_LowStockLevel::_LowStockLevel(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = settings_ui::cardColumn(this, nullptr);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(12);
    badgeRow->addWidget(new IconBadge(QStringLiteral("trending_down"), Tone::warn, 40));
    badgeRow->addWidget(new KitText(QStringLiteral("One level for every product, so you do not set each one"),
                                    settings_ui::cardMuted()),
                        1);
    col->addLayout(badgeRow);

    // The bar has range 0 to 0, so it runs without a value; sync shows it only while m_info is
    // empty, i.e. until load() answers.
    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    col->addWidget(m_progress);

    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_field = new FormField(QStringLiteral("Show low stock at or below"));
    m_field->setHint(QStringLiteral("10"), false);
    m_field->setHelp(QStringLiteral("Units left. A product can still have its own level on its page."));
    m_field->setFixedWidth(280);
    m_field->setTranslatedErrors(true);
    m_field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits only: no minus sign, no decimal point; nine digits stay well inside a whole number.
    FormField::filterInput(m_field->lineEdit(), QStringLiteral("[0-9]"), 9);
    // Every keystroke runs sync, which redraws the error, the scope choices and whether Save is
    // enabled.
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this, [this] { sync(); });
    // Held in a box whose height is the field's at its own 280 (its help wraps there), whatever width
    // the surrounding layouts ask about.
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->addWidget(new settings_ui::FixedWidthBox(m_field, 280));
    fieldRow->addStretch(1);
    body->addLayout(fieldRow);
    m_figures = new KitText(QString(), settings_ui::cardMuted());
    body->addWidget(m_figures);

    m_choices = new QWidget;
    auto* choices = new QVBoxLayout(m_choices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(4);
    m_onDefault = new QRadioButton;
    m_all = new QRadioButton;
    // The default scope starts checked; each toggled handler writes m_scope only for the button
    // turning on, but calls sync for both on and off signals.
    m_onDefault->setChecked(true);
    choices->addWidget(m_onDefault);
    choices->addWidget(m_all);
    connect(m_onDefault, &QRadioButton::toggled, this, [this](bool on) {
        if (on) m_scope = QStringLiteral("default");
        sync();
    });
    connect(m_all, &QRadioButton::toggled, this, [this](bool on) {
        if (on) m_scope = QStringLiteral("all");
        sync();
    });
    body->addWidget(m_choices);

    // Save runs detached; save() returns at once while m_busy is set, so repeated presses send
    // nothing extra.
    m_save = new BusyButton(
        QStringLiteral("Save"), [this] { startDetached(save()); }, false, QStringLiteral("check"));
    body->addWidget(new DeskEnd(m_save));
    m_note =
        new KitText(QStringLiteral("You need the right to edit products to change this."), settings_ui::cardMuted());
    body->addWidget(m_note);
    col->addWidget(m_body);

    // Rights are read again on each session change, so losing the edit right disables the field
    // and hides Save.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onLookChanged(this, [this] { sync(); });
    sync();
    // Loading starts after the first sync, which has shown only the progress bar because m_info is
    // still empty.
    startDetached(load());
}

// Parses the trimmed text as a 64-bit number; empty or non-numeric text gives nullopt. With at
// most nine digits typed, values up to 999999999 parse, and the range is judged by valid().
std::optional<qint64> _LowStockLevel::typedLevel() const {
    bool ok = false;
    const qint64 n = m_field->lineEdit()->text().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Accepts 0 to 100000 inclusive: "100001" parses but is invalid, and an empty field is invalid.
bool _LowStockLevel::valid() const {
    const auto level = typedLevel();
    return level && *level >= 0 && *level <= 100000;
}

// True only after the answer has loaded and the typed level equals its "level" (missing counting
// as 0).
bool _LowStockLevel::same() const {
    const auto level = typedLevel();
    return m_info && level && *level == asInt(m_info->value("level", Json(0)));
}

void _LowStockLevel::sync() {
    const bool canEdit = Session::instance().can(perm::medicinesEdit());
    m_progress->setVisible(!m_info);
    m_body->setVisible(m_info.has_value());
    // Before the first answer nothing but the progress bar is touched.
    if (!m_info) return;
    const Json& info = *m_info;
    m_field->lineEdit()->setEnabled(canEdit);
    const bool isValid = valid();
    // An empty field shows no error, yet Save stays disabled because valid() is false.
    if (!m_field->text().isEmpty() && !isValid)
        m_field->setError(QStringLiteral("Enter a number from 0 to 100000"), true);
    else
        m_field->setError(std::nullopt);
    // Counts of one take the singular: each form is a whole text of its own.
    const QString on = settings_ui::levelText(info, "on_level");
    const QString own = settings_ui::levelText(info, "own_level");
    const QString all = settings_ui::levelText(info, "medicines");
    const QString level = settings_ui::levelText(info, "level");
    // Example: on_level 5 and own_level 1 choose "{on} products use {level}; 1 has its own level."
    const bool oneOn = on == QLatin1String("1");
    const bool oneOwn = own == QLatin1String("1");
    m_figures->setText(oneOn    ? (oneOwn ? QStringLiteral("1 product uses {level}; 1 has its own level.")
                                          : QStringLiteral("1 product uses {level}; {own} have their own level."))
                       : oneOwn ? QStringLiteral("{on} products use {level}; 1 has its own level.")
                                : QStringLiteral("{on} products use {level}; {own} have their own level."),
                       Json{{"on", on}, {"level", level}, {"own", own}});
    // The scope choice appears only when the user can edit and has typed a valid level that
    // differs from the stored one; while hidden, m_scope keeps its last value.
    m_choices->setVisible(canEdit && isValid && !same());
    m_onDefault->setText(
        oneOn ? kasro::tr(QStringLiteral("Change the 1 product on {level}, keep the ones with their own level"),
                          Json{{"level", level}})
              : kasro::tr(QStringLiteral("Change the {n} products on {level}, keep the ones with their own level"),
                          Json{{"n", on}, {"level", level}}));
    m_all->setText(all == QLatin1String("1")
                       ? kasro::tr(QStringLiteral("Set it for the 1 product"))
                       : kasro::tr(QStringLiteral("Set it for all {n} products"), Json{{"n", all}}));
    // The parent is the DeskEnd around Save, so the whole button row hides without the right.
    m_save->parentWidget()->setVisible(canEdit);
    m_note->setVisible(!canEdit);
    m_save->setBusy(m_busy);
    // Saving the stored level again is allowed only with scope "all": stored 10, typed 10 and
    // "all" chosen leaves Save enabled; the same with "default" disables it.
    m_save->setEnabled(!m_busy && isValid && !(same() && m_scope == QLatin1String("default")));
}

QCoro::Task<> _LowStockLevel::load() {
    // The guard notices if the card is destroyed during the request; the answer is then dropped.
    QPointer<_LowStockLevel> self(this);
    auto read = ApiClient::instance().get(QStringLiteral("/inventory/reorder"));
    // Failures are not caught here; they leave this task to whoever awaits or detached it.
    Json info = co_await std::move(read);
    if (!self) co_return;
    m_info = std::move(info);
    // The field is reset to the stored level on every load, including the reload after a save.
    m_field->setText(settings_ui::levelText(*m_info, "level"));
    sync();
}

QCoro::Task<> _LowStockLevel::save() {
    const auto level = typedLevel();
    // Repeats the range of valid() so a detached call never sends an out-of-range level, and
    // ignores calls while a save runs.
    if (!level || *level < 0 || *level > 100000 || m_busy) co_return;
    QPointer<_LowStockLevel> self(this);
    // The scope is copied before any await, so toggling a radio during the request does not change
    // what is sent.
    const QString scope = m_scope;
    m_busy = true;
    sync();
    qint64 changed = 0;
    std::optional<ApiException> failure;
    try {
        // Online mode sends to "/shop/reorder", accepts a non-object answer as zero changed,
        // stores the setting, then waits for a sync pass; otherwise the level goes to
        // "/inventory/reorder" and only the setting is stored.
        if (Session::instance().isOnlineMode()) {
            auto put =
                ApiClient::instance().put(QStringLiteral("/shop/reorder"), Json{{"level", *level}, {"scope", scope}});
            const Json answer = co_await std::move(put);
            changed = answer.is_object() ? asInt(answer.value("changed", Json(0))) : 0;
            auto store = Session::instance().saveSettings(
                oneSetting(QStringLiteral("reorder_default"), QString::number(*level)));
            co_await std::move(store);
            auto pass = SyncService::instance().sync();
            co_await std::move(pass);
        } else {
            auto set = ApiClient::instance().put(QStringLiteral("/inventory/reorder"),
                                                 Json{{"level", *level}, {"scope", scope}});
            const Json answer = co_await std::move(set);
            changed = asInt(answer.value("changed", Json(0)));
            auto store = Session::instance().saveSettings(
                oneSetting(QStringLiteral("reorder_default"), QString::number(*level)));
            co_await std::move(store);
        }
    } catch (const ApiException& e) {
        // Service failures are kept and reported after the try; any other exception clears busy
        // when the card still exists, then propagates.
        failure = e;
    } catch (...) {
        if (self) {
            m_busy = false;
            sync();
        }
        throw;
    }
    if (!self) co_return;
    if (failure) {
        // Network failures get a fixed hint about Online shops; other failures show the service's
        // own message.
        if (failure->isNetwork())
            showToast(this, QStringLiteral("Connect to the internet to change the low stock level of an Online shop."),
                      {.error = true});
        else
            showToast(this, failure->message, {.error = true});
        m_busy = false;
        sync();
        co_return;
    }
    // Example: level 8 with changed 3 gives "Low stock level is now 8; 3 products updated";
    // changed 1 uses the singular text.
    const QString done = changed == 1
                             ? kasro::tr(QStringLiteral("Low stock level is now {level}; 1 product updated"),
                                         Json{{"level", QString::number(*level)}})
                             : kasro::tr(QStringLiteral("Low stock level is now {level}; {n} products updated"),
                                         Json{{"level", QString::number(*level)}, {"n", QString::number(changed)}});
    showToast(this, done);
    // Counts are reloaded before busy is cleared, so Save stays disabled until the fresh figures
    // are on show.
    auto reload = load();
    co_await std::move(reload);
    if (!self) co_return;
    m_busy = false;
    sync();
}

// ---------------------------------------------------------------- password

_PasswordForm::_PasswordForm(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = settings_ui::cardColumn(this, nullptr);
    // The current password is only checked for being non-empty; the service decides whether it is
    // right.
    m_current = new PasswordField(QStringLiteral("Current password"), [](const QString& text) -> FieldMessage {
        if (text.isEmpty()) return QStringLiteral("Enter your current password");
        return std::nullopt;
    });
    m_current->setTranslatedErrors(true);
    m_next = new PasswordField(QStringLiteral("New password (min 6 chars)"), &passwordRule, true);
    m_confirm = new PasswordField(
        QStringLiteral("Confirm new password"),
        [this](const QString& text) -> FieldMessage {
            if (text != m_next->text()) return QStringLiteral("Passwords do not match");
            return std::nullopt;
        },
        true);
    col->addWidget(m_current);
    col->addWidget(m_next);
    col->addWidget(m_confirm);
    // Enter moves focus down the three fields in order; Enter in the last one submits.
    connect(m_current->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_next->lineEdit()->setFocus(); });
    connect(m_next->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_confirm->lineEdit()->setFocus(); });
    connect(m_confirm->lineEdit(), &QLineEdit::returnPressed, this, [this] { startDetached(save()); });
    col->addWidget(new KitText(QStringLiteral("Needs the internet. Other devices with this login are signed out."),
                               settings_ui::cardMuted()));
    m_save = new BusyButton(
        QStringLiteral("Change password"), [this] { startDetached(save()); }, false, QStringLiteral("key"));
    col->addWidget(new DeskEnd(m_save));
}

QCoro::Task<> _PasswordForm::save() {
    if (m_busy) co_return;
    // All three fields are checked together; any failure stops the save before a request is made.
    if (!checkFields({m_current, m_next, m_confirm})) co_return;
    QPointer<_PasswordForm> self(this);
    if (QWidget* focus = window()->focusWidget()) focus->clearFocus();
    // Sent exactly as typed: passwords are never trimmed.
    const Json body{{"current", m_current->lineEdit()->text()}, {"next", m_next->lineEdit()->text()}};
    // The body is captured by value, so the request function holds its own copy of both passwords
    // whenever runAction calls it.
    std::function<QCoro::Task<Json>()> request = [body] {
        return ApiClient::instance().remotePost(QStringLiteral("/auth/password"), body);
    };
    ActionSteps steps;
    // runAction drives busy through this callback, which keeps m_busy and the button spinner in
    // step.
    steps.busy = [this](bool on) {
        m_busy = on;
        m_save->setBusy(on);
    };
    steps.close = false;  // the card stays on the settings page
    auto running = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(running);
    // No answer means runAction handled a failure; the fields keep their text so the user can
    // correct it.
    if (!self || !answer) co_return;
    for (PasswordField* f : {m_current, m_next, m_confirm}) f->lineEdit()->clear();
    showToast(this, QStringLiteral("Password changed. Other devices are signed out."));
}

// ---------------------------------------------------------------- deletion

_DeleteAccountCard::_DeleteAccountCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = settings_ui::cardColumn(this, nullptr);
    m_text = new KitText(QString(), TextStyle{13.5, 400, 0, 1.4});
    col->addWidget(m_text);
    m_button = new KitButton(QString(), QStringLiteral("delete_forever"), [](const QWidget* w) {
        ButtonStyle s = outlinedButtonStyle(w);
        s.foreground = &AppColors::danger;
        s.border = &AppColors::danger;
        return s;
    });
    // The sheet holds a new _DeleteDialog at most 440 wide; its handle is kept in m_sheet.
    m_button->setOnPressed([this] {
        m_sheet = openAppSheet(
            this, [](AppSheet* sheet) -> QWidget* { return new _DeleteDialog(sheet); }, SheetOptions{.maxWidth = 440});
    });
    col->addWidget(new DeskEnd(m_button));
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

// Text and label follow the owner flag again on every session change.
void _DeleteAccountCard::sync() {
    const bool owner = Session::instance().isOwner();
    m_text->setText(owner ? QStringLiteral("Delete the shop, every record and every staff login, online and on this "
                                           "device. This cannot be undone.")
                          : QStringLiteral("Delete your own login. The shop and its records stay."));
    m_button->setLabel(owner ? QStringLiteral("Delete shop account") : QStringLiteral("Delete my login"));
}

_DeleteDialog::_DeleteDialog(AppSheet* sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet) {
    // The owner flag is read once here, so the dialog's title and message stay as built.
    const bool owner = Session::instance().isOwner();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 16);
    col->setSpacing(12);
    col->addWidget(new KitText(owner ? QStringLiteral("Delete shop account?") : QStringLiteral("Delete my login?"),
                               TextStyle{18, 700}));
    auto* message = new KitText(QString(), TextStyle{14, 400, 0, 1.4, &AppColors::muted});
    if (owner)
        message->setText(QStringLiteral("Every record of {shop} is deleted for good."),
                         Json{{"shop", Session::instance().shopName()}});
    else
        message->setText(QStringLiteral("You will not be able to sign in again."));
    col->addWidget(message);
    m_notice = new NoticeBox(QString(), Tone::bad);
    m_notice->hide();
    col->addWidget(m_notice);
    m_password = new PasswordField(QStringLiteral("Your password"));
    col->addWidget(m_password);
    m_word = new FormField(QStringLiteral("Type DELETE"));
    // These hints only suggest capitals; remove() compares the trimmed text exactly, so "delete"
    // is refused.
    m_word->lineEdit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    col->addWidget(m_word);
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_word->lineEdit()->setFocus(); });

    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), [](const QWidget* w) { return textButtonStyle(w); });
    // Cancel does nothing while a request runs or once the sheet is gone.
    m_cancel->setOnPressed([this] {
        if (m_sheet && !m_busy) m_sheet->dismiss();
    });
    m_delete =
        new KitButton(QStringLiteral("Delete"), QString(), [](const QWidget* w) { return dangerButtonStyle(w); });
    m_delete->setOnPressed([this] { startDetached(remove()); });
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_delete);
    col->addLayout(actions);
}

void _DeleteDialog::setBusy(bool busy) {
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_delete->setBusy(busy);
    m_delete->setEnabled(!busy);
    // Each call sets a guard that refuses dismissing the sheet while m_busy is true.
    if (m_sheet) m_sheet->setDismissGuard([this] { return !m_busy; });
}

// An empty error hides the notice; translated is true for the dialog's own texts and false for
// service messages shown as given.
void _DeleteDialog::setError(const QString& error, bool translated) {
    m_error = error;
    m_notice->textLabel()->setTranslated(translated);
    m_notice->setText(error);
    m_notice->setVisible(!error.isEmpty());
}

QCoro::Task<> _DeleteDialog::remove() {
    if (m_busy) co_return;
    // Checked in this order, so an empty password is named even when the word is missing too.
    if (m_password->lineEdit()->text().isEmpty()) {
        setError(QStringLiteral("Enter your password."), true);
        co_return;
    }
    if (m_word->lineEdit()->text().trimmed() != QLatin1String("DELETE")) {
        setError(QStringLiteral("Type DELETE to confirm."), true);
        co_return;
    }
    QPointer<_DeleteDialog> self(this);
    setBusy(true);
    // A new attempt clears any earlier error.
    setError(QString(), true);
    // The owner flag is read before the request, so the wipe below depends on the role held at
    // deletion.
    const bool owner = Session::instance().isOwner();
    // The fixed word "DELETE" is sent, not the typed text, which was checked above.
    Json body{{"password", m_password->lineEdit()->text()}, {"confirm", "DELETE"}};
    try {
        auto send = ApiClient::instance().remotePost(QStringLiteral("/auth/delete-account"), std::move(body));
        co_await std::move(send);
    } catch (const ApiException& e) {
        // A service error is shown untranslated and the dialog re-enabled; other exceptions only
        // clear busy before propagating.
        if (self) {
            setError(e.message, false);
            setBusy(false);
        }
        co_return;
    } catch (...) {
        if (self) setBusy(false);
        throw;
    }
    // The service has deleted the account: nothing is left to send, so no last pass.
    auto stop = SyncService::instance().stop(false);
    co_await std::move(stop);
    // Only an owner's deletion removes the shop, so only then are local records, stored photos and
    // the money account cache cleared.
    if (owner) {
        auto wipe = SyncService::instance().wipeLocal(true);
        co_await std::move(wipe);
        PhotoStore::dropAll();
        MoneyAccountField::resetCache();
    }
    // The sheet closes with true before sign-out, and only if the dialog still exists.
    if (self && m_sheet) m_sheet->closeWith(true);
    auto out = Session::instance().signOut();
    co_await std::move(out);
    // Busy is cleared only if the dialog outlives the sign-out.
    if (self) setBusy(false);
}

}  // namespace kasro
