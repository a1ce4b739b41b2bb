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

ButtonStyle deleteStyle(const QWidget* context) {
    ButtonStyle s = textButtonStyle(context);
    s.foreground = [] { return AppColors::redInk(); };
    return s;
}

// The label as the field shows it: " *" for a required field, else " (optional)".
QString labelOf(const FieldDef& def) {
    if (def.required) return kasro::tr(def.label) + QStringLiteral(" *");
    return kasro::tr(def.label) + QLatin1Char(' ') + kasro::tr(QStringLiteral("(optional)"));
}

void leadIcon(QLineEdit* edit, const Icon& icon) {
    QAction* action = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paint = [action, icon] { action->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
    onThemeChanged(edit, paint);
    paint();
}

}  // namespace record_sheet

// ---- the field lists

const QList<FieldDef>& customerFields() {
    static const QList<FieldDef> fields{
        {"name", "Name", "person", true, FieldKeyboard::text, 150, 1, false, false},
        {"phone", "Phone (0300-1234567)", "phone", true, FieldKeyboard::phone, 20, 1, true, false},
        {"address", "Address", "place", false, FieldKeyboard::text, 255, 2, false, false},
        {"opening_balance", "Old udhaar (opening balance)", "account_balance_wallet", false, FieldKeyboard::text, 14, 1,
         false, true},
        {"note", "Note", "notes", false, FieldKeyboard::text, 255, 2, false, false},
    };
    return fields;
}

const QList<FieldDef>& supplierFields() {
    static const QList<FieldDef> fields{
        {"name", "Supplier name", "local_shipping", true, FieldKeyboard::text, 150, 1, false, false},
        {"phone", "Phone (0300-1234567)", "phone", true, FieldKeyboard::phone, 20, 1, true, false},
        {"email", "Email", "alternate_email", false, FieldKeyboard::email, 150, 1, false, false},
        {"address", "Address", "place", false, FieldKeyboard::text, 255, 2, false, false},
        {"opening_balance", "Opening balance (you owe)", "account_balance_wallet", false, FieldKeyboard::text, 14, 1,
         false, true},
        {"note", "Note", "notes", false, FieldKeyboard::text, 255, 2, false, false},
    };
    return fields;
}

const QList<FieldDef>& categoryFields() {
    static const QList<FieldDef> fields{
        {"name", "Category name", "local_offer", true, FieldKeyboard::text, 80, 1, false, false},
        {"description", "Description", "notes", false, FieldKeyboard::text, 255, 2, false, false},
    };
    return fields;
}

// ---- the checks

bool phoneLooksReal(const QString& text) {
    QString d;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d += c;
    if (d.startsWith(QLatin1String("0092"))) d = d.mid(2);
    if (d.startsWith(QLatin1String("92"))) d = QLatin1Char('0') + d.mid(2);
    if (d.size() < 2 || d[0] != QLatin1Char('0') || d[1] == QLatin1Char('0')) return false;
    if (d.startsWith(QLatin1String("03")) ? d.size() != 11 : (d.size() != 10 && d.size() != 11)) return false;
    int run = 1;
    for (qsizetype i = 1; i < d.size(); ++i) {
        run = d[i] == d[i - 1] ? run + 1 : 1;
        if (run >= 7) return false;
    }
    // One digit throughout is caught by the run above for every length this far.
    return true;
}

bool readableNumber(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    return t.isEmpty() || plain.match(t).hasMatch();
}

std::optional<QString> _check(const FieldDef& def, const QString& value) {
    const QString text = value.trimmed();
    if (!text.isEmpty()) {
        if (def.phone && !phoneLooksReal(text))
            return kasro::tr(QStringLiteral("Enter a real phone number, like 0300 1234567"));
        // An unreadable amount would be stored as 0 over the real balance.
        if (def.numeric && !readableNumber(text)) return kasro::tr(QStringLiteral("Enter a valid amount"));
        return std::nullopt;
    }
    if (!def.required) return std::nullopt;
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
        if (def.numeric) {
            const double v = asDouble(stored);
            start = v != 0 ? Fmt::qty(Json(v)) : QString();
        } else if (!stored.is_null()) {
            start = asStr(stored);
        }
        if (def.numeric) {
            edit->setValidator(signedDecimalInput());
            edit->setMaxLength(def.maxLength);
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoAutoUppercase);
        } else if (def.phone) {
            FormField::filterInput(edit, QStringLiteral("[0-9+ \\-]"), def.maxLength);
            edit->setMaxLength(def.maxLength);
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoAutoUppercase);
        } else {
            edit->setMaxLength(def.maxLength);
            if (def.keyboard == FieldKeyboard::email)
                edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
            else if (def.keyboard == FieldKeyboard::phone)
                edit->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoAutoUppercase);
        }
        if (def.lines > 1 && !def.numeric) {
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
        edit->setText(start);
        const FieldDef rule = def;
        f->setRule([rule](const QString& t) -> FieldMessage { return _check(rule, t); });
        m_c.insert(def.key, f);
        children << f;
    }

    if (m_iconFallback) {
        QPointer<_RecordSheet> self(this);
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
    children << m_save;
    const QString right = QString(m_path).remove(QLatin1Char('/')) + QStringLiteral(".delete");
    if (isEdit() && Session::instance().can(right)) {
        m_delete =
            new KitButton(QStringLiteral("Delete"), QStringLiteral("delete_outline"), &record_sheet::deleteStyle);
        m_delete->setObjectName(QStringLiteral("recordDelete"));
        m_delete->setOnPressed([this] { startDetached(_delete()); });
        children << m_delete;
    }

    m_body = new SheetBody(QString(), children);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_body);
    onLangChanged(this, [this] { retranslate(); });
    retranslate();
}

KitText* _RecordSheet::titleText() const { return m_body->titleText(); }

void _RecordSheet::retranslate() {
    titleText()->setText(isEdit() && m_title.startsWith(QLatin1String("New")) ? QStringLiteral("Edit") : m_title);
    for (const FieldDef& def : std::as_const(m_fields))
        if (FormField* f = m_c.value(def.key)) f->labelText()->setText(record_sheet::labelOf(def));
}

QString _RecordSheet::text(const QString& key) const {
    const FormField* f = m_c.value(key);
    return f ? f->text() : QString();
}

Json _RecordSheet::body() const {
    Json out = Json::object();
    for (const FieldDef& def : m_fields) {
        const QString t = text(def.key).trimmed();
        if (def.numeric)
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
    if (m_delete) m_delete->setEnabled(!busy);
}

void _RecordSheet::close(const Json& value) {
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(value);
}

QCoro::Task<> _RecordSheet::_save() {
    if (m_busy) co_return;
    if (!validateFields(m_c.values())) co_return;
    QPointer<_RecordSheet> self(this);
    const Json sent = body();
    const bool edit = isEdit();
    const QString path = edit ? m_path + QLatin1Char('/') + m_uid : m_path;
    setBusy(true);
    std::function<QCoro::Task<Json>()> request = [edit, path, sent] {
        return edit ? ApiClient::instance().put(path, sent) : ApiClient::instance().post(path, sent);
    };
    auto saving = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await saving;
    if (!self) co_return;
    // Saved: the sheet stays busy until it closes, so a tap meanwhile cannot send again.
    if (!answer) {
        setBusy(false);
        co_return;
    }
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
    Json record = m_existing.is_object() ? m_existing : Json::object();
    for (auto it = sent.begin(); it != sent.end(); ++it) record[it.key()] = it.value();
    record["uid"] = uid;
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
    if (!self || !ok || m_busy) co_return;
    setBusy(true);
    const QString path = m_path + QLatin1Char('/') + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    if (!self) co_return;
    setBusy(false);
    if (!answer) co_return;
    const bool archived = asBool(asMap(*answer).value("archived", Json()));
    showToast(this,
              archived ? QStringLiteral("It has history, so it was hidden instead.") : QStringLiteral("Deleted."));
    close(Json(true));
}

// ---- the openers

QCoro::Task<bool> editRecordSheet(QWidget* context, QString path, QList<FieldDef> fields, QString title,
                                  std::optional<Json> existing, std::optional<QString> deleteMessage,
                                  std::optional<Icon> iconFallback) {
    const std::function<QWidget*(AppSheet*)> build = [path, fields, title, existing, deleteMessage,
                                                      iconFallback](AppSheet*) -> QWidget* {
        return new _RecordSheet(title, path, fields, existing, deleteMessage, iconFallback);
    };
    auto showing = showSheet<Json>(context, build);
    const std::optional<Json> closed = co_await showing;
    co_return closed && !closed->is_null() && *closed != Json(false);
}

QCoro::Task<std::optional<Json>> addCustomerSheet(QWidget* context) {
    QPointer<QWidget> guard(context);
    const std::function<QWidget*(AppSheet*)> build = [](AppSheet*) -> QWidget* {
        return new _RecordSheet(QStringLiteral("New customer"), QStringLiteral("/customers"), customerFields());
    };
    auto showing = showSheet<Json>(context, build);
    const std::optional<Json> closed = co_await showing;
    if (!closed || !closed->is_object()) co_return std::nullopt;
    const QString uid = asStr(closed->value("uid", Json()));
    std::optional<Json> read;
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

QWidget* _noAccess(const QString& title, const QString& area) {
    auto* page = new PageFrame(title);
    auto* col = new QVBoxLayout(page->body());
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new _NoAccessBody(area));
    return page;
}

}  // namespace kasro
