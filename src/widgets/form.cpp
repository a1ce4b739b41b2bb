#include "widgets/form.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>

#include "core/theme.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

// ---- FormMessage

FormMessage::FormMessage(const QString& text, bool ok, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 16);
    m_box = new NoticeBox(QString(), Tone::bad);
    box->addWidget(m_box);
    set(text, ok);
}

void FormMessage::set(const QString& text, bool ok, bool translated) {
    m_text = text;
    m_ok = ok;
    m_box->setTone(ok ? Tone::ok : Tone::bad);
    m_box->textLabel()->setTranslated(translated);
    m_box->setText(text);
    setVisible(!text.isEmpty());
}

// ---- FormField

FormField::FormField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 14);
    box->setSpacing(6);
    m_label = new KitText(label, TextStyle{13, 600, 0, 0, &AppColors::inkSoft});
    box->addWidget(m_label);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(10);
    m_edit = new QLineEdit;
    m_edit->setFont(uiFont(14.5));
    m_row->addWidget(m_edit, 1);
    box->addLayout(m_row);
    m_help = new KitText(QString(), TextStyle{12, 400, 0, 1.3, &AppColors::muted});
    m_help->setMaxLines(2);
    box->addWidget(m_help);
    m_errorText = new KitText(QString(), TextStyle{12, 500, 0, 1.3, &AppColors::red500});
    m_errorText->setTranslated(false);
    m_errorText->setMaxLines(2);
    box->addWidget(m_errorText);
    // Beside a taller neighbour (a pair), the field keeps to the top.
    box->addStretch(1);
    // The forms lead Enter themselves (next field, or the form's action on the last one).
    EnterMovesFocus::setHandlesEnter(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, &FormField::submitted);
    // The rule's message goes as soon as the text passes the rule; a new one waits for the next check.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_ruleError && m_rule && !m_rule(text())) setError(std::nullopt);
    });
    onLangChanged(this, [this] {
        if (!m_hint.isEmpty()) setHint(m_hint, m_hintTranslated);
    });
    syncLines();
}

FormField* FormField::make(FieldKind kind, const QString& label, QWidget* parent) {
    auto* field = new FormField(label, parent);
    field->m_kind = kind;
    QLineEdit* edit = field->lineEdit();
    switch (kind) {
        case FieldKind::money:
            moneyOnly(edit);
            field->setRule(moneyRule);
            break;
        case FieldKind::quantity:
            quantityOnly(edit);
            field->setRule(quantityRule);
            break;
        case FieldKind::phone:
            phoneOnly(edit);
            field->setRule(phoneRule);
            break;
        case FieldKind::date:
            dateOnly(edit);
            field->setHint(QStringLiteral("2025-01-31"), false);
            field->setRule(dateRule);
            break;
        case FieldKind::text:
        case FieldKind::choice:
            break;
    }
    // The kinds' rules answer in English sentences of the tables.
    if (kind != FieldKind::text) field->setTranslatedErrors(true);
    return field;
}

QString FormField::text() const { return m_lines ? m_lines->toPlainText() : m_edit->text(); }
void FormField::setText(const QString& text) {
    if (m_lines)
        m_lines->setPlainText(text);  // the input follows
    else
        m_edit->setText(text);
}

void FormField::setLeadIcon(const QString& icon) {
    m_leadIcon = icon;
    if (m_lines) return;  // the box shows it (setLines)
    QAction* action = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paint = [action, icon] { action->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
    onThemeChanged(action, paint);
    paint();
}

QPlainTextEdit* FormField::setLines(int most, int maxLength) {
    if (m_lines) return m_lines;
    m_mostLines = std::max(1, most);
    auto* box = new QPlainTextEdit;
    m_lines = box;
    box->setFont(m_edit->font());
    box->document()->setDocumentMargin(0);
    box->setTabChangesFocus(true);
    box->setInputMethodHints(Qt::ImhMultiLine);
    box->setPlaceholderText(m_edit->placeholderText());
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setMaxLength(32767);  // the box keeps the limit; the input only mirrors it
    m_edit->hide();
    m_row->insertWidget(m_row->indexOf(m_edit), box, 1);
    if (!m_leadIcon.isEmpty()) {
        auto* icon = new IconGlyph(m_leadIcon, 18, &AppColors::muted, box);
        icon->setFixedSize(18, 18);
        icon->move(10, 11);
        box->setStyleSheet(QStringLiteral("QPlainTextEdit { padding-left: 30px; }"));
    }
    const QString before = m_edit->text();
    const int most_ = std::max(maxLength, 1);
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, most_] {
        QString t = box->toPlainText();
        if (t.size() > most_) {
            t.truncate(most_);
            const QSignalBlocker quiet(box);
            box->setPlainText(t);
            box->moveCursor(QTextCursor::End);
        }
        m_edit->setText(t);  // the rule's error goes as the line edit's text passes it
    });
    connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitLines(); });
    box->setPlainText(before);
    fitLines();
    return box;
}

bool FormField::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A text box is as tall as its lines at the style's line height, known once the style applies.
    if (m_lines && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
                    event->type() == QEvent::FontChange))
        fitLines();
    return handled;
}

void FormField::fitLines() {
    if (!m_lines) return;
    // QPlainTextEdit's layout counts its size in lines. One line is as tall as the one-line inputs
    // (the same frame and padding hold a line without the document's margin); each more line adds
    // its line height.
    const int lines = std::clamp(int(m_lines->document()->documentLayout()->documentSize().height()), 1, m_mostLines);
    const int lineH = QFontMetrics(m_lines->font()).lineSpacing();
    m_lines->setFixedHeight(m_edit->sizeHint().height() + (lines - 1) * lineH);
}

void FormField::setHint(const QString& hint, bool translated) {
    m_hint = hint;
    m_hintTranslated = translated;
    m_edit->setPlaceholderText(translated ? kasro::tr(hint) : hint);
    if (m_lines) m_lines->setPlaceholderText(m_edit->placeholderText());
}

void FormField::setHelp(const QString& english) {
    m_helpEnglish = english;
    m_help->setText(english);
    syncLines();
}

void FormField::setError(const std::optional<QString>& message) { setError(message, m_translateErrors); }

void FormField::setError(const std::optional<QString>& message, bool translated) {
    m_ruleError = false;
    m_error = message && !message->isEmpty() ? message : std::nullopt;
    m_errorText->setTranslated(translated);
    m_errorText->setText(m_error.value_or(QString()));
    for (QWidget* input : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_lines)}) {
        if (!input) continue;
        input->setProperty("kasroError", m_error.has_value());
        input->style()->unpolish(input);
        input->style()->polish(input);
    }
    syncLines();
}

bool FormField::validate() {
    const FieldMessage message = m_rule ? m_rule(text()) : std::nullopt;
    setError(message);
    m_ruleError = message.has_value();
    return !message;
}

void FormField::syncLines() {
    m_errorText->setVisible(m_error.has_value());
    m_help->setVisible(!m_error && !m_helpEnglish.isEmpty());
}

void FormField::filterInput(QLineEdit* edit, const QString& allowedChar, int maxLength) {
    const QRegularExpression allowed(QStringLiteral("^") + allowedChar + QStringLiteral("$"));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, allowed, maxLength](const QString& text) {
        QString kept;
        int caret = edit->cursorPosition();
        int caretKept = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool fits = allowed.match(QString(text[i])).hasMatch() && kept.size() < maxLength;
            if (fits) kept += text[i];
            if (i < caret && fits) ++caretKept;
        }
        if (kept == text) return;
        edit->setText(kept);
        edit->setCursorPosition(caretKept);
    });
}

bool validateFields(const QList<FormField*>& fields) {
    bool ok = true;
    for (FormField* f : fields) ok = f->validate() && ok;
    return ok;
}

// ---- ChoiceField

ChoiceField::ChoiceField(const QString& label, QList<Option> options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 14);
    box->setSpacing(6);
    m_label = new KitText(label, TextStyle{13, 600, 0, 0, &AppColors::inkSoft});
    box->addWidget(m_label);
    m_combo = new QComboBox;
    m_combo->setFont(uiFont(14.5));
    for (const Option& o : m_options) m_combo->addItem(kasro::tr(o.label), o.value);
    box->addWidget(m_combo);
    onLangChanged(this, [this] { retranslate(); });
}

QString ChoiceField::value() const { return m_combo->currentData().toString(); }

void ChoiceField::setValue(const QString& value) {
    const int i = m_combo->findData(value);
    if (i >= 0) m_combo->setCurrentIndex(i);
}

void ChoiceField::retranslate() {
    for (int i = 0; i < m_options.size() && i < m_combo->count(); ++i)
        m_combo->setItemText(i, kasro::tr(m_options.at(i).label));
}

// ---- Bare fields and typing filters

QLineEdit* labelledField(QVBoxLayout* col, const QString& label, const QString& icon, KitText** labelOut,
                         bool translated, FieldLook look) {
    auto* l = new KitText(QString(), TextStyle{look.labelPx, 600, 0, 0, &AppColors::inkSoft});
    l->setTranslated(translated);
    l->setText(label);
    col->addWidget(l);
    if (labelOut) *labelOut = l;
    auto* edit = new QLineEdit;
    edit->setMinimumHeight(look.height);
    if (!icon.isEmpty()) {
        QAction* mark = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
        auto paint = [mark, icon] { mark->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
        paint();
        onThemeChanged(edit, paint);
    }
    col->addWidget(edit);
    return edit;
}

namespace {
void only(QLineEdit* edit, const QString& pattern, Qt::InputMethodHints hints) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setInputMethodHints(hints);
}
}  // namespace

void moneyOnly(QLineEdit* edit) { only(edit, QStringLiteral("[0-9.]*"), Qt::ImhFormattedNumbersOnly); }
void phoneOnly(QLineEdit* edit) { only(edit, QStringLiteral("[0-9+ ]*"), Qt::ImhDialableCharactersOnly); }
void quantityOnly(QLineEdit* edit) { only(edit, QStringLiteral("[0-9.]*"), Qt::ImhFormattedNumbersOnly); }
void dateOnly(QLineEdit* edit) { only(edit, QStringLiteral("[0-9-]*"), Qt::ImhDate); }

// ---- FormPage

FormPage::FormPage(QWidget* parent) : QWidget(parent) {}

void FormPage::setBusy(bool busy) {
    if (m_save) m_save->setBusy(busy);
}

void FormPage::showFormError(const QString& sentence, bool translated) {
    if (m_message) m_message->set(sentence, false, translated);
}

QCoro::Task<> FormPage::save() {
    if (m_busy) co_return;
    // Every rule runs so that every message shows; a refusal sends nothing.
    const bool fieldsPass = validateFields(m_fields);
    const std::optional<QString> problem = fieldsPass ? check() : std::nullopt;
    if (!fieldsPass || problem) {
        m_formError = problem.value_or(QString());
        showFormError(m_formError, true);
        co_return;
    }
    QPointer<FormPage> self(this);
    m_busy = true;
    m_formError.clear();
    showFormError(QString(), true);
    setBusy(true);
    QVariant result;
    QString failure;
    try {
        QCoro::Task<QVariant> sending = send();
        result = co_await std::move(sending);
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (!self) co_return;  // the page went while the answer travelled
    if (failure.isEmpty()) {
        PageStack::closePage(this, result);
        co_return;
    }
    m_busy = false;
    setBusy(false);
    m_formError = failure;
    // The service's words and the general sentence are shown as looked up in the tables.
    showFormError(failure, true);
}

}  // namespace kasro
