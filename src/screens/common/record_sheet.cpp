/*
 * Builds the add-or-edit sheet for a record described by a list of FieldDef, such as a customer, a
 * supplier or a category, along with its openers and the no-access page. The constructor makes one
 * FormField per def, with input rules by kind, an optional icon and photo picker, and Save and
 * Delete buttons. _save runs each field's rule, which calls _check, then sends body() with POST or
 * PUT to m_path, uploads a pending photo and closes the enclosing AppSheet with the merged record.
 * _delete asks for confirmation, sends DELETE and closes with true. editRecordSheet and
 * addCustomerSheet show the sheet and turn its closing value into their result.
 */
#include "screens/common/record_sheet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/field_rules.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/icon_picker.h"
#include "widgets/item_photo.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace record_sheet {

// The foreground is a function rather than a colour, so the red is read each time the style is
// used.
ButtonStyle deleteStyle(const QWidget* context) {
    ButtonStyle s = textButtonStyle(context);
    s.foreground = [] { return AppColors::redInk(); };
    return s;
}

// The label as the field shows it: " *" for a required field, else " (optional)".
QString labelOf(const FieldDef& def) {
    // For example, "Name" required gives "Name *" and "Address" gives "Address (optional)", with
    // the label and the suffix translated separately.
    if (def.required) return kasro::tr(def.label) + QStringLiteral(" *");
    return kasro::tr(def.label) + QLatin1Char(' ') + kasro::tr(QStringLiteral("(optional)"));
}

// The pixmap is remade on each theme change, because the muted colour depends on the theme.
void leadIcon(QLineEdit* edit, const Icon& icon) {
    QAction* action = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paint = [action, icon] { action->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
    onThemeChanged(edit, paint);
    paint();
}

}  // namespace record_sheet

// ---- the field lists

const QList<FieldDef>& customerFields() {
    // Built once and shared. Each key is both the field's name and the key body() sends, and
    // opening_balance is the only number field.
    static const QList<FieldDef> fields{
        {.key = "name", .label = "Name", .required = true, .maxLength = 150, .icon = "person"},
        {.key = "phone",
         .label = "Phone (0300-1234567)",
         .kind = FieldKind::phone,
         .required = true,
         .maxLength = 20,
         .icon = "phone"},
        {.key = "address", .label = "Address", .lines = 2, .maxLength = 255, .icon = "place"},
        {.key = "opening_balance",
         .label = "Old udhaar (opening balance)",
         .kind = FieldKind::number,
         .maxLength = 14,
         .icon = "account_balance_wallet"},
        {.key = "note", .label = "Note", .lines = 2, .maxLength = 255, .icon = "notes"},
    };
    return fields;
}

const QList<FieldDef>& supplierFields() {
    static const QList<FieldDef> fields{
        {.key = "name", .label = "Supplier name", .required = true, .maxLength = 150, .icon = "local_shipping"},
        {.key = "phone",
         .label = "Phone (0300-1234567)",
         .kind = FieldKind::phone,
         .required = true,
         .maxLength = 20,
         .icon = "phone"},
        {.key = "email", .label = "Email", .kind = FieldKind::email, .maxLength = 150, .icon = "alternate_email"},
        {.key = "address", .label = "Address", .lines = 2, .maxLength = 255, .icon = "place"},
        {.key = "opening_balance",
         .label = "Opening balance (you owe)",
         .kind = FieldKind::number,
         .maxLength = 14,
         .icon = "account_balance_wallet"},
        {.key = "note", .label = "Note", .lines = 2, .maxLength = 255, .icon = "notes"},
    };
    return fields;
}

const QList<FieldDef>& categoryFields() {
    static const QList<FieldDef> fields{
        {.key = "name", .label = "Category name", .required = true, .maxLength = 80, .icon = "local_offer"},
        {.key = "description", .label = "Description", .lines = 2, .maxLength = 255, .icon = "notes"},
    };
    return fields;
}

// ---- the checks

std::optional<QString> _check(const FieldDef& def, const QString& value) {
    // Text is trimmed first, so a value of only spaces counts as empty. Non-empty text is checked
    // by kind (phone or number), and any other kind passes.
    const QString text = value.trimmed();
    if (!text.isEmpty()) {
        if (def.kind == FieldKind::phone)
            if (const FieldMessage wrong = realPhoneRule(text)) return kasro::tr(*wrong);
        // An unreadable amount would be stored as 0 over the real balance.
        if (def.kind == FieldKind::number)
            if (const FieldMessage wrong = signedAmountRule(text)) return kasro::tr(*wrong);
        return std::nullopt;
    }
    if (!def.required) return std::nullopt;
    // For example, a missing "Supplier name" gives "Enter the supplier name", lowercased from the
    // translated label.
    return kasro::tr(QStringLiteral("Enter the {what}"), Json{{"what", toStd(kasro::tr(def.label).toLower())}});
}

// ---- the sheet

_RecordSheet::_RecordSheet(QString title, QString path, QList<FieldDef> fields, std::optional<Json> existing,
                           std::optional<QString> deleteMessage, std::optional<Icon> iconFallback, QWidget* parent)
    : QWidget(parent),
      m_title(std::move(title)),
      m_path(std::move(path)),
      m_fields(std::move(fields)),
      m_existing(existing && existing->is_object() ? *existing : Json()),
      m_deleteMessage(std::move(deleteMessage)),
      m_iconFallback(std::move(iconFallback)) {
    setObjectName(QStringLiteral("recordSheet"));
    const Json none;
    // A non-object existing value has already been reduced to null, so a new record keeps an empty
    // uid and icon.
    m_uid = m_existing.is_object() ? asStr(m_existing.value("uid", none)) : QString();
    m_icon = m_existing.is_object() ? asStr(m_existing.value("icon", none)) : QString();

    QList<QWidget*> children;
    for (const FieldDef& def : std::as_const(m_fields)) {
        auto* f = new FormField(QString());
        f->setObjectName(QStringLiteral("field:") + def.key);
        f->labelText()->setTranslated(false);
        QLineEdit* edit = f->lineEdit();
        const Json stored = m_existing.is_object() ? m_existing.value(toStd(def.key), none) : none;
        QString start;
        // A stored zero starts as an empty field: opening_balance 0 shows nothing, while 1500
        // shows Fmt::qty's text for it.
        if (def.kind == FieldKind::number) {
            const double v = asDouble(stored);
            start = v != 0 ? Fmt::qty(Json(v)) : QString();
        } else if (!stored.is_null()) {
            start = asStr(stored);
        }
        if (def.kind == FieldKind::number) {
            // The signed validator lets the opening balance be negative.
            edit->setValidator(signedDecimalInput());
            edit->setMaxLength(def.maxLength);
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoAutoUppercase);
        } else if (def.kind == FieldKind::phone) {
            // The filter lets only digits, plus, space and hyphen be typed, up to maxLength.
            FormField::filterInput(edit, QStringLiteral("[0-9+ \\-]"), def.maxLength);
            edit->setMaxLength(def.maxLength);
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoAutoUppercase);
        } else {
            edit->setMaxLength(def.maxLength);
            if (def.kind == FieldKind::email)
                edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        }
        // A multi-line field hides the kit's QLineEdit but keeps it as the holder of the text and
        // the rule, which the box copies into.
        if (def.lines > 1 && !(def.kind == FieldKind::number)) {
            // Two or more lines: a text box in the input's place that the input follows, so that
            // the field's rule and text stay the kit's.
            auto* box = new QPlainTextEdit;
            box->setObjectName(QStringLiteral("lines:") + def.key);
            box->setFont(edit->font());
            box->setTabChangesFocus(true);
            box->setInputMethodHints(Qt::ImhMultiLine);
            const int lineH = QFontMetrics(box->font()).lineSpacing();
            box->setMinimumHeight(lineH * 2 + 26);
            box->setMaximumHeight(lineH * def.lines + 26);
            edit->hide();
            // The icon sits inside the box, as the one-line inputs show theirs.
            auto* icon = new IconGlyph(def.icon, 18, &AppColors::muted, box);
            icon->setFixedSize(18, 18);
            icon->move(6, 14);
            box->setStyleSheet(QStringLiteral("QPlainTextEdit { padding-left: 36px; }"));
            f->inputRow()->addWidget(box, 1);
            const int most = def.maxLength;
            // QPlainTextEdit has no length limit, so extra text is cut here. The setPlainText call
            // fires textChanged once more, with text already within the limit. The cursor then
            // goes back to the end.
            connect(box, &QPlainTextEdit::textChanged, f, [box, edit, most] {
                QString t = box->toPlainText();
                if (t.size() > most) {
                    t.truncate(most);
                    box->setPlainText(t);
                    box->moveCursor(QTextCursor::End);
                }
                edit->setText(t);
            });
            box->setPlainText(start);
            m_lines.insert(def.key, box);
        } else {
            record_sheet::leadIcon(edit, def.icon);
        }
        // Set for every field. For multi-line fields, the box's textChanged has already copied the
        // same text.
        edit->setText(start);
        // The rule keeps its own copy of the def.
        const FieldDef rule = def;
        f->setRule([rule](const QString& t) -> FieldMessage { return _check(rule, t); });
        // m_c maps each key to its field; text(), body(), the save checks and the Enter
        // connections all look fields up through it.
        m_c.insert(def.key, f);
        children << f;
    }

    if (m_iconFallback) {
        QPointer<_RecordSheet> self(this);
        // Picking an icon updates m_icon for body() and refreshes the photo field's record, so its
        // preview shows the new icon. The second callback hands the picker the name as typed so
        // far.
        m_iconField = new IconField(
            m_icon,
            [self](const QString& icon) {
                if (!self) return;
                self->m_icon = icon;
                if (self->m_photoField) {
                    Json rec = self->m_existing.is_object() ? self->m_existing : Json::object();
                    rec["icon"] = icon;
                    self->m_photoField->setRecord(rec);
                }
            },
            [self] { return self ? self->text(QStringLiteral("name")) : QString(); }, *m_iconFallback);
        children << m_iconField;
        Json rec = m_existing.is_object() ? m_existing : Json::object();
        rec["icon"] = m_icon;
        // A picked photo is only held in m_photo here; it is uploaded after the record saves,
        // since a new record needs its uid first.
        m_photoField = new ItemPhotoField(rec, QStringLiteral("c"), m_photo, [self](ItemPhotoField::Pending photo) {
            if (!self) return;
            self->m_photo = photo;
            if (self->m_photoField) self->m_photoField->setPhoto(photo);
        });
        children << m_photoField;
    }

    m_save = new BusyButton(
        isEdit() ? QStringLiteral("Save changes") : QStringLiteral("Add"), [this] { startDetached(_save()); }, false,
        QStringLiteral("check"));
    m_save->setObjectName(QStringLiteral("recordSave"));
    QList<QWidget*> buttons{m_save};
    // The right is derived from the path: "/customers" gives "customers.delete". Delete is offered
    // only when editing and only if the session has that right.
    const QString right = QString(m_path).remove(QLatin1Char('/')) + QStringLiteral(".delete");
    if (isEdit() && Session::instance().can(right)) {
        m_delete =
            new KitButton(QStringLiteral("Delete"), QStringLiteral("delete_outline"), &record_sheet::deleteStyle);
        m_delete->setObjectName(QStringLiteral("recordDelete"));
        m_delete->setOnPressed([this] { startDetached(_delete()); });
        buttons << m_delete;
    }

    m_body = new SheetBody(QString(), children);
    // The fields scroll; the buttons under them stay in view however small the window.
    m_body->widget()->layout()->setContentsMargins(20, 8, 20, 0);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(m_body, 1);
    auto* row = new QVBoxLayout;
    row->setContentsMargins(20, 12, 20, 20);
    row->setSpacing(12);
    for (QWidget* b : buttons) row->addWidget(b);
    col->addLayout(row);
    // One main action: Enter in a one-line field saves (the check then points at what is missing).
    for (const FieldDef& def : std::as_const(m_fields))
        if (def.lines <= 1)
            if (FormField* f = m_c.value(def.key))
                connect(f, &FormField::submitted, this, [this] { startDetached(_save()); });
    QList<FormField*> ordered;
    for (const FieldDef& def : std::as_const(m_fields))
        if (FormField* f = m_c.value(def.key)) ordered << f;
    // Fields are passed in definition order, so focus lands on the first empty one.
    focusFirstEmpty(ordered);
    onLangChanged(this, [this] { retranslate(); });
    retranslate();
}

KitText* _RecordSheet::titleText() const { return m_body->titleText(); }

void _RecordSheet::retranslate() {
    // When editing, a title starting with "New" is replaced: "New customer" becomes "Edit". Any
    // other title is kept as given.
    titleText()->setText(isEdit() && m_title.startsWith(QLatin1String("New")) ? QStringLiteral("Edit") : m_title);
    for (const FieldDef& def : std::as_const(m_fields))
        if (FormField* f = m_c.value(def.key)) f->labelText()->setText(record_sheet::labelOf(def));
}

// An unknown key gives an empty string.
QString _RecordSheet::text(const QString& key) const {
    const FormField* f = m_c.value(key);
    return f ? f->text() : QString();
}

// Number fields are parsed with numOf; every other field is sent as trimmed text, so an empty
// optional field goes out as "". The icon is sent only when the picker is shown.
Json _RecordSheet::body() const {
    Json out = Json::object();
    for (const FieldDef& def : m_fields) {
        const QString t = text(def.key).trimmed();
        if ((def.kind == FieldKind::number))
            out[toStd(def.key)] = numOf(t);
        else
            out[toStd(def.key)] = t;
    }
    if (m_iconFallback) out["icon"] = m_icon;
    return out;
}

void _RecordSheet::setBusy(bool busy) {
    m_busy = busy;
    m_save->setBusy(busy);
    // While busy, Delete is disabled too, so a delete cannot start during a save.
    if (m_delete) m_delete->setEnabled(!busy);
}

// With no AppSheet around the sheet, nothing closes.
void _RecordSheet::close(const Json& value) {
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(value);
}

QCoro::Task<> _RecordSheet::_save() {
    if (m_busy) co_return;
    QList<FormField*> ordered;
    for (const FieldDef& def : std::as_const(m_fields))
        if (FormField* f = m_c.value(def.key)) ordered << f;
    // checkFields runs the fields' rules in order, and _save stops here if any check fails.
    if (!checkFields(ordered)) co_return;
    QPointer<_RecordSheet> self(this);
    const Json sent = body();
    const bool edit = isEdit();
    // Editing sends PUT to the path plus uid, such as "/customers/<uid>"; adding sends POST to
    // "/customers".
    const QString path = edit ? m_path + QLatin1Char('/') + m_uid : m_path;
    std::function<QCoro::Task<Json>()> request = [edit, path, sent] {
        return edit ? ApiClient::instance().put(path, sent) : ApiClient::instance().post(path, sent);
    };
    ActionSteps steps;
    steps.busy = [this](bool on) { setBusy(on); };
    steps.close = false;  // the picture and the toast come first
    auto saving = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(saving);
    if (!self || !answer) co_return;
    // Saved: the sheet stays busy until it closes, so a tap meanwhile cannot send again.
    setBusy(true);
    // A new record takes its uid from the server's answer.
    const QString uid = edit ? m_uid : asStr(asMap(*answer).value("uid", Json()));
    bool warned = false;
    if (m_iconFallback && m_photo) {
        setBusy(true);
        auto photoSaving = saveItemPhoto(QStringLiteral("c"), uid, m_photo);
        const std::optional<QString> warning = co_await photoSaving;
        if (!self) co_return;
        // The warning stays on screen: the record is saved, its picture is not.
        if (warning) showToast(this, *warning, {.error = true});
        warned = warning.has_value();
    }
    // The caller gets the existing record overlaid with the sent values and the uid, without
    // fetching it again.
    Json record = m_existing.is_object() ? m_existing : Json::object();
    for (auto it = sent.begin(); it != sent.end(); ++it) record[it.key()] = it.value();
    record["uid"] = uid;
    // When there was a photo warning, no other toast is shown, so the warning is not replaced.
    if (!warned) showToast(this, edit ? QStringLiteral("Saved.") : QStringLiteral("Added."));
    close(record);
}

QCoro::Task<> _RecordSheet::_delete() {
    if (m_busy || !isEdit()) co_return;
    QPointer<_RecordSheet> self(this);
    auto asking = confirmDialog(this, QStringLiteral("Delete?"),
                                m_deleteMessage.value_or(QStringLiteral("This cannot be undone.")),
                                QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // m_busy is checked again after the dialog, because a save may have started while it was open.
    if (!self || !ok || m_busy) co_return;
    setBusy(true);
    const QString path = m_path + QLatin1Char('/') + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    if (!self) co_return;
    // Busy is dropped before the answer is checked, so a failed delete leaves the sheet usable.
    setBusy(false);
    if (!answer) co_return;
    // The server may archive a record instead of deleting it. The toast says which, and the sheet
    // closes with true either way.
    const bool archived = asBool(asMap(*answer).value("archived", Json()));
    showToast(this,
              archived ? QStringLiteral("It has history, so it was hidden instead.") : QStringLiteral("Deleted."));
    close(Json(true));
}

// ---- the openers

QCoro::Task<bool> editRecordSheet(QWidget* context, QString path, QList<FieldDef> fields, QString title,
                                  std::optional<Json> existing, std::optional<QString> deleteMessage,
                                  std::optional<Icon> iconFallback) {
    // The build lambda holds copies of every argument, so each time the sheet is shown it gets a
    // fresh _RecordSheet.
    const std::function<QWidget*(AppSheet*)> build = [path, fields, title, existing, deleteMessage,
                                                      iconFallback](AppSheet*) -> QWidget* {
        return new _RecordSheet(title, path, fields, existing, deleteMessage, iconFallback);
    };
    auto showing = showSheet<Json>(context, build);
    const std::optional<Json> closed = co_await showing;
    // Any closing value other than null or false counts as done: a save closes with the record and
    // a delete closes with true, while a dismissed sheet gives no value and returns false.
    co_return closed && !closed->is_null() && *closed != Json(false);
}

QCoro::Task<std::optional<Json>> addCustomerSheet(QWidget* context) {
    QPointer<QWidget> guard(context);
    const std::function<QWidget*(AppSheet*)> build = [](AppSheet*) -> QWidget* {
        return new _RecordSheet(QStringLiteral("New customer"), QStringLiteral("/customers"), customerFields());
    };
    auto showing = showSheet<Json>(context, build);
    const std::optional<Json> closed = co_await showing;
    // A sheet closed without a saved record gives nullopt.
    if (!closed || !closed->is_object()) co_return std::nullopt;
    const QString uid = asStr(closed->value("uid", Json()));
    std::optional<Json> read;
    // The customer is read back to get the fields the server fills in. An exception or a
    // non-object answer falls back to the record the sheet closed with.
    try {
        auto reading = ApiClient::instance().get(QStringLiteral("/customers/") + uid);
        read = co_await reading;
    } catch (...) {
        read.reset();
    }
    if (read && read->is_object()) co_return *read;
    co_return *closed;
}

// ---- no access

_NoAccessBody::_NoAccessBody(QString area, QWidget* parent) : QWidget(parent), m_area(std::move(area)) {
    setObjectName(QStringLiteral("noAccess"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_state = new EmptyState(QStringLiteral("lock_outline"), QStringLiteral("No access"),
                             QStringLiteral("Ask the owner for ") + m_area + QStringLiteral(" access."));
    col->addWidget(m_state, 1);
}

// Wraps the no-access body in a page frame titled like the page it stands in for.
QWidget* _noAccess(const QString& title, const QString& area) {
    auto* page = new PageFrame(title);
    auto* col = new QVBoxLayout(page->body());
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new _NoAccessBody(area));
    return page;
}

}  // namespace kasro
