/*
 * Builds the form kit's widgets and the steps that check and save them. A FormField wraps a line
 * edit, which can be swapped for a growing text box whose text is mirrored back into that line
 * edit, and shows either a help line or an error line under it. Its rule runs from validate, and
 * setError restyles the inputs through a "kasroError" property. makeField and FormPage::addField
 * turn a FieldDef into such a field with one combined rule. validateFields and checkFields run
 * those rules over a list, and FormPage::save runs them before handing the request to runAction.
 * FormFrame and scrollForm both split a form into a scrolling column of fields and a button row
 * kept below it.
 */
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
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/money_input.h"
#include "widgets/page_stack.h"
#include "widgets/stock_kit.h"

namespace kasro {

// ---- FormMessage

FormMessage::FormMessage(const QString& text, bool ok, QWidget* parent) : QWidget(parent) {
    // The 16 pixels under the notice part it from the form below; the bad tone given here is
    // replaced at once by the set call at the end of the constructor.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 16);
    m_box = new NoticeBox(QString(), Tone::bad);
    box->addWidget(m_box);
    set(text, ok);
}

void FormMessage::set(const QString& text, bool ok, bool translated) {
    // Text and flag are kept so text() and ok() answer what is shown; an empty text hides the
    // whole widget, its bottom margin included.
    m_text = text;
    m_ok = ok;
    m_box->setTone(ok ? Tone::ok : Tone::bad);
    m_box->textLabel()->setTranslated(translated);
    m_box->setText(text);
    setVisible(!text.isEmpty());
}

// ---- FormField

FormField::FormField(const QString& label, QWidget* parent) : QWidget(parent), m_labelEnglish(label) {
    // Label, input row, help line and error line are stacked top to bottom; syncLines at the end
    // hides both under-lines until setHelp or setError gives them text.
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
    // Errors are shown as given by default; each setError call sets this again per message.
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
        // Only an error that validate raised is cleared here, and only once the rule returns no
        // message for the new text; an error set from outside stays until it is set again.
        if (m_ruleError && m_rule && !m_rule(text())) setError(std::nullopt);
    });
    onLangChanged(this, [this] {
        // The hint is set again so a translated hint is looked up in the new language; an empty
        // hint needs nothing.
        if (!m_hint.isEmpty()) setHint(m_hint, m_hintTranslated);
    });
    syncLines();
}

void FormField::attachMoney(FormField* field, bool signedInput) {
    QLineEdit* edit = field->lineEdit();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The shop's currency in front.
    auto* prefix = new KitText(Session::instance().currency() + QStringLiteral(" "),
                               TextStyle{14, 600, 0, 0, &AppColors::inkSoft});
    // The currency is read once, when the field is made, and the prefix is shown as is.
    prefix->setTranslated(false);
    prefix->setObjectName(QStringLiteral("currencyPrefix"));
    // Index 0 puts the prefix before the line edit in the input row.
    field->inputRow()->insertWidget(0, prefix, 0, Qt::AlignVCenter);
    if (!signedInput) {
        // Thousands grouped as typed, at most two decimals, no minus.
        ThousandsInputFormatter::attach(edit, 2);
        return;
    }
    // The same grouping with one leading minus kept in front (a stored negative amount).
    auto* rule = new ThousandsInputFormatter(2, edit);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, rule](const QString& text) {
        const bool minus = text.startsWith(QLatin1Char('-'));
        const QString rest = minus ? text.mid(1) : text;
        // The minus is taken off before formatting and put back after, with the caret shifted by
        // one each way: for "-1234" with the caret at 5, the formatter sees "1234" at 4, and its
        // caret comes back plus one.
        const int caret = qMax(0, edit->cursorPosition() - (minus ? 1 : 0));
        const ThousandsInputFormatter::Value v = rule->formatEditUpdate({}, {rest, caret});
        const QString shown = (minus ? QStringLiteral("-") : QString()) + v.text;
        // textEdited fires only on the user's edits, not on setText, so writing the text back does
        // not run this handler again.
        if (shown == text) return;
        edit->setText(shown);
        edit->setCursorPosition(v.caret + (minus ? 1 : 0));
    });
}

FormField* moneyField(const QString& label, bool signedInput, QWidget* parent) {
    // Unsigned fields go through make and get moneyRule; a signed field gets only the input and no
    // rule unless the caller sets one.
    if (!signedInput) return FormField::make(FieldKind::money, label, parent);
    auto* field = new FormField(label, parent);
    FormField::attachMoney(field, true);
    return field;
}

FormField* FormField::make(FieldKind kind, const QString& label, QWidget* parent) {
    auto* field = new FormField(label, parent);
    // m_kind is set after construction, so the constructor always runs as for a text field; choice
    // adds nothing here.
    field->m_kind = kind;
    QLineEdit* edit = field->lineEdit();
    switch (kind) {
        case FieldKind::money:
            attachMoney(field, false);
            field->setRule(moneyRule);
            break;
        case FieldKind::quantity:
            quantityOnly(edit);
            field->setRule(quantityRule);
            break;
        case FieldKind::phone:
            phoneOnly(edit);
            field->setRule(realPhoneRule);
            break;
        case FieldKind::date:
            dateOnly(edit);
            // The example date is shown as given, not looked up.
            field->setHint(QStringLiteral("2025-01-31"), false);
            field->setRule(dateRule);
            break;
        case FieldKind::number:
            edit->setValidator(signedDecimalInput());
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoAutoUppercase);
            field->setRule(signedAmountRule);
            break;
        case FieldKind::email:
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
            break;
        case FieldKind::text:
        case FieldKind::choice:
            break;
    }
    // The kinds' rules answer in English sentences of the tables.
    if (kind != FieldKind::text && kind != FieldKind::email) field->setTranslatedErrors(true);
    return field;
}

// The text box once setLines has run, else the line edit.
QWidget* FormField::input() const { return m_lines ? static_cast<QWidget*>(m_lines) : m_edit; }

// Reads whichever input is live through parseMoney.
double FormField::money() const { return parseMoney(text()); }

void FormField::setRequired(bool on) {
    m_required = on;
    // The mark is made once, on the first call with on true, and carries the translated label, so
    // the plain label is hidden while it shows; later calls only switch which of the two is
    // visible.
    if (on && !m_requiredMark) {
        auto* mark = new RequiredLabel(kasro::tr(m_labelEnglish));
        // Index 0 puts the mark at the top of the field's column, where the label sits.
        static_cast<QBoxLayout*>(layout())->insertWidget(0, mark);
        onLangChanged(mark, [this, mark] { mark->setText(kasro::tr(m_labelEnglish)); });
        m_requiredMark = mark;
    }
    if (m_requiredMark) m_requiredMark->setVisible(on);
    m_label->setVisible(!on);
}

// In text box mode the line edit only mirrors the box, so the box is read.
QString FormField::text() const { return m_lines ? m_lines->toPlainText() : m_edit->text(); }
void FormField::setText(const QString& text) {
    if (m_lines)
        m_lines->setPlainText(text);  // the input follows
    else
        m_edit->setText(text);
}

void FormField::setLeadIcon(const QString& icon) {
    // The name is kept so a later setLines can draw it in the box; in line mode it is a leading
    // action whose pixmap is redrawn on each theme change, with the action as the link's context.
    m_leadIcon = icon;
    if (m_lines) return;  // the box shows it (setLines)
    QAction* action = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paint = [action, icon] { action->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
    onThemeChanged(action, paint);
    paint();
}

QPlainTextEdit* FormField::setLines(int most, int maxLength) {
    // A second call returns the existing box and ignores its arguments; most is raised to at least
    // 1.
    if (m_lines) return m_lines;
    m_mostLines = std::max(1, most);
    auto* box = new QPlainTextEdit;
    m_lines = box;
    // The box copies the line edit's font and hint so the field looks the same; the zero document
    // margin is what fitLines assumes when it sizes the first line like the line edit.
    box->setFont(m_edit->font());
    box->document()->setDocumentMargin(0);
    // Tab moves the focus on instead of typing a tab.
    box->setTabChangesFocus(true);
    box->setInputMethodHints(Qt::ImhMultiLine);
    box->setPlaceholderText(m_edit->placeholderText());
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setMaxLength(32767);  // the box keeps the limit; the input only mirrors it
    m_edit->hide();
    // The box takes the hidden line edit's place in the row, with the same stretch.
    m_row->insertWidget(m_row->indexOf(m_edit), box, 1);
    if (!m_leadIcon.isEmpty()) {
        // The icon is a child of the box at fixed coordinates, and the 30 px left padding keeps
        // the text clear of it.
        auto* icon = new IconGlyph(m_leadIcon, 18, &AppColors::muted, box);
        icon->setFixedSize(18, 18);
        icon->move(10, 11);
        box->setStyleSheet(QStringLiteral("QPlainTextEdit { padding-left: 30px; }"));
    }
    // The line edit's text is read before the handlers are connected and written into the box
    // after, so mirroring, the limit and sizing all run on it.
    const QString before = m_edit->text();
    const int most_ = std::max(maxLength, 1);
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, most_] {
        QString t = box->toPlainText();
        // Over the limit, the text is cut and put back with the box's signals blocked, so this
        // handler does not run again for its own change, and the caret goes to the end: with a
        // limit of 5, pasting "abcdefg" leaves "abcde".
        if (t.size() > most_) {
            t.truncate(most_);
            const QSignalBlocker quiet(box);
            box->setPlainText(t);
            box->moveCursor(QTextCursor::End);
        }
        m_edit->setText(t);  // the rule's error goes as the line edit's text passes it
    });
    // The box is refitted each time its document's line count changes.
    connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitLines(); });
    box->setPlainText(before);
    fitLines();
    return box;
}

bool FormField::event(QEvent* event) {
    // The base class handles the event first so the new style or font is in place before fitLines
    // measures.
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
    // The hint and its flag are kept for the language-change handler in the constructor.
    m_hint = hint;
    m_hintTranslated = translated;
    m_edit->setPlaceholderText(translated ? kasro::tr(hint) : hint);
    if (m_lines) m_lines->setPlaceholderText(m_edit->placeholderText());
}

void FormField::setHelp(const QString& english) {
    // The text is kept apart because syncLines tests it to decide whether the help line shows.
    m_helpEnglish = english;
    m_help->setText(english);
    syncLines();
}

// Uses the field's own setting of whether errors are looked up.
void FormField::setError(const std::optional<QString>& message) { setError(message, m_translateErrors); }

void FormField::setError(const std::optional<QString>& message, bool translated) {
    // Any error set here counts as not the rule's; validate sets the flag back after this call.
    m_ruleError = false;
    // An empty message counts as none.
    m_error = message && !message->isEmpty() ? message : std::nullopt;
    m_errorText->setTranslated(translated);
    m_errorText->setText(m_error.value_or(QString()));
    for (QWidget* input : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_lines)}) {
        if (!input) continue;
        // The property goes on each live input, and unpolish then polish make Qt style sheets read
        // the changed dynamic property.
        input->setProperty("kasroError", m_error.has_value());
        input->style()->unpolish(input);
        input->style()->polish(input);
    }
    // The error line replaces the help line while an error shows.
    syncLines();
}

bool FormField::validate() {
    // A field with no rule always passes, and any old error is cleared.
    const FieldMessage message = m_rule ? m_rule(text()) : std::nullopt;
    setError(message);
    // Set after setError resets it, so typing that passes the rule clears only an error from here.
    m_ruleError = message.has_value();
    return !message;
}

void FormField::syncLines() {
    m_errorText->setVisible(m_error.has_value());
    m_help->setVisible(!m_error && !m_helpEnglish.isEmpty());
}

void FormField::filterInput(QLineEdit* edit, const QString& allowedChar, int maxLength) {
    // Each character is matched on its own against the anchored pattern, so allowedChar is a
    // one-character pattern; the caret keeps its place among the kept characters: allowed "[0-9]",
    // maxLength 5, text "1a2", caret 3 gives "12" with the caret at 2.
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
        // When nothing was dropped the handler stops; otherwise setText fires textChanged once
        // more, and that pass finds nothing to drop.
        if (kept == text) return;
        edit->setText(kept);
        edit->setCursorPosition(caretKept);
    });
}

bool validateFields(const QList<FormField*>& fields) {
    bool ok = true;
    // validate comes before && so every field is checked even after one fails.
    for (FormField* f : fields) ok = f->validate() && ok;
    return ok;
}

void revealWidget(QWidget* widget) {
    if (!widget) return;
    // Innermost first, so that each outer area scrolls to where the inner one now shows it.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 8, 24);
}

bool checkFields(const QList<FormField*>& fields) {
    if (validateFields(fields)) return true;
    // Only the first field in list order that is in error and visible in its window is revealed
    // and focused; hidden fields are skipped.
    for (FormField* f : fields)
        if (f->error() && f->isVisibleTo(f->window())) {
            revealWidget(f);
            f->input()->setFocus(Qt::OtherFocusReason);
            break;
        }
    return false;
}

void focusFirstEmpty(const QList<FormField*>& fields) {
    // QPointer lets fields deleted before the timer fires be skipped.
    QList<QPointer<FormField>> held;
    for (FormField* f : fields) held.append(f);
    if (held.isEmpty()) return;
    // Once the form is on screen: a widget not yet shown cannot take the focus.
    QTimer::singleShot(0, held.front(), [held] {
        QPointer<FormField> first;
        for (const QPointer<FormField>& f : held) {
            // The first visible field is the fallback; the first visible one whose trimmed text is
            // empty replaces it and ends the search.
            if (!f || !f->isVisibleTo(f->window())) continue;
            if (!first) first = f;
            if (f->text().trimmed().isEmpty()) {
                first = f;
                break;
            }
        }
        if (first) first->input()->setFocus(Qt::OtherFocusReason);
    });
}

QString requiredMessage(const QString& englishLabel) {
    // Sentence and label are both looked up, and the label goes in lower case: where the tables
    // hold English, the label "Phone" fills {what} with "phone".
    return kasro::tr(QStringLiteral("Enter the {what}"), Json{{"what", toStd(kasro::tr(englishLabel).toLower())}});
}

FormField* makeField(const FieldDef& def, QWidget* parent) {
    FormField* field =
        def.kind == FieldKind::choice ? new FormField(def.label, parent) : FormField::make(def.kind, def.label, parent);
    field->setObjectName(def.key);
    if (!def.icon.isEmpty()) field->setLeadIcon(def.icon);
    // Above one line the limit goes to the text box; otherwise it is the line edit's own max
    // length.
    if (def.lines > 1)
        field->setLines(def.lines, def.maxLength);
    else
        field->lineEdit()->setMaxLength(def.maxLength);
    field->setRequired(def.required);
    // Required first, then the kind's rule, then the form's own: the first refusal is the message.
    FieldRule kindRule;
    // The kind's rule is picked again here because setRule below replaces the rule make set.
    switch (def.kind) {
        case FieldKind::money:
            kindRule = moneyRule;
            break;
        case FieldKind::quantity:
            kindRule = quantityRule;
            break;
        case FieldKind::phone:
            kindRule = realPhoneRule;
            break;
        case FieldKind::date:
            kindRule = dateRule;
            break;
        case FieldKind::number:
            kindRule = signedAmountRule;
            break;
        case FieldKind::text:
        case FieldKind::email:
        case FieldKind::choice:
            break;
    }
    // The combined rule: a blank text passes unless the field is required; a filled one meets the
    // kind's rule, then the form's, and the first message is looked up before it is returned.
    field->setRule(
        [required = def.required, label = def.label, kindRule, own = def.rule](const QString& text) -> FieldMessage {
            if (text.trimmed().isEmpty()) {
                if (required) return requiredMessage(label);
                return std::nullopt;
            }
            if (kindRule)
                if (FieldMessage m = kindRule(text)) return kasro::tr(*m);
            if (own)
                if (FieldMessage m = own(text)) return kasro::tr(*m);
            return std::nullopt;
        });
    // The messages above are already in the user's language.
    field->setTranslatedErrors(false);
    return field;
}

// ---- FormFrame

FormFrame::FormFrame(QWidget* parent) : QWidget(parent) {
    // Only the scroll and, once set, the button holder go in the outer column; the body has no
    // bottom margin because the bottom padding goes under the button row.
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Backgrounds stay unfilled so whatever is behind the form shows through the scroll.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    m_body = new QVBoxLayout(m_inner);
    m_body->setContentsMargins(m_pad.left(), m_pad.top(), m_pad.right(), 0);
    m_body->setSpacing(0);
    m_scroll->setWidget(m_inner);
    m_outer->addWidget(m_scroll, 1);
}

void FormFrame::setActions(QWidget* row) {
    // Deleting the old holder later also deletes the row it held, as its child; a null row only
    // removes the old one.
    if (m_holder) m_holder->deleteLater();
    m_holder = nullptr;
    m_actions = row;
    if (!row) return;
    m_holder = new QWidget;
    auto* box = new QVBoxLayout(m_holder);
    box->setContentsMargins(m_pad.left(), 12, m_pad.right(), m_pad.bottom());
    box->addWidget(row);
    // Stretch 0 keeps the row at its own height, and the scroll, with stretch 1, takes the rest.
    m_outer->addWidget(m_holder, 0);
}

void FormFrame::setPadding(QMargins pad) {
    m_pad = pad;
    m_body->setContentsMargins(pad.left(), pad.top(), pad.right(), 0);
    // The holder keeps a top margin of 12 between the fields and the row.
    if (m_holder) m_holder->layout()->setContentsMargins(pad.left(), 12, pad.right(), pad.bottom());
}

namespace {
// A scroll area as tall as its content wants (a plain one caps its wish), shrinking to little.
class FitScroll : public QScrollArea {
public:
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        // Height is the content's own plus 2 pixels, and width is the content's.
        return {inner.width(), inner.height() + 2};
    }
    // 80 is the least height, so the area can shrink to that and scroll.
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 80}; }
};

// Moves a layout item into another box layout, re-parenting what it holds.
void moveItem(QLayoutItem* item, QBoxLayout* into, int stretch) {
    // A widget's item is deleted and the widget is added anew with its stretch and alignment,
    // which re-parents it; other items move as they are.
    if (QWidget* w = item->widget()) {
        const Qt::Alignment align = item->alignment();
        delete item;
        into->addWidget(w, stretch, align);
    } else if (QLayout* l = item->layout()) {
        into->addLayout(l, stretch);
    } else {
        into->addItem(item);
    }
}
}  // namespace

QWidget* scrollForm(QWidget* form, QMargins pad) {
    // A form whose top layout is not a box layout is returned unchanged.
    auto* col = qobject_cast<QBoxLayout*>(form->layout());
    if (!col) return form;
    const QMargins own = col->contentsMargins();
    // The button row: the column's FormActions, or a block of buttons marked "formActions".
    QWidget* actions = nullptr;
    // If several widgets match, the last one in the column is taken.
    for (int i = 0; i < col->count(); ++i)
        if (QWidget* row = col->itemAt(i)->widget();
            row && (qobject_cast<FormActions*>(row) || row->property("formActions").toBool()))
            actions = row;
    auto* scroll = new FitScroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* body = new QVBoxLayout(inner);
    body->setSpacing(col->spacing());
    body->setContentsMargins(pad.left() + own.left(), pad.top() + own.top(), pad.right() + own.right(),
                             actions ? 0 : pad.bottom() + own.bottom());
    // Everything but the button row (and the spacing just before it) goes into the scroll.
    QList<QLayoutItem*> items;
    QList<int> stretches;
    // Stretches are read before takeAt empties the column, as the layout keeps them, not the
    // items.
    for (int i = 0; i < col->count(); ++i) stretches << col->stretch(i);
    while (col->count() > 0) items << col->takeAt(0);
    int rowAt = -1;
    for (int i = 0; i < items.size(); ++i)
        if (actions && items[i]->widget() == actions) rowAt = i;
    for (int i = 0; i < items.size(); ++i) {
        if (i == rowAt) continue;
        // Example: field, field, spacer, actions: rowAt is 3, the spacer at 2 is dropped, and both
        // fields move with their stretches.
        if (rowAt >= 0 && i == rowAt - 1 && items[i]->spacerItem()) {
            delete items[i];
            continue;
        }
        moveItem(items[i], body, stretches.value(i));
    }
    scroll->setWidget(inner);
    // The emptied column keeps no margins or spacing, so the scroll and holder fill the form.
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(scroll, 1);
    if (actions) {
        // The row's old item is deleted; the row moves into a holder named formActionsRow, which
        // carries the bottom padding.
        delete items[rowAt];
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("formActionsRow"));
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(pad.left() + own.left(), 16, pad.right() + own.right(), pad.bottom() + own.bottom());
        box->addWidget(actions);
        col->addWidget(holder, 0);
    }
    return form;
}

QSize FormFrame::sizeHint() const {
    const QSize inner = m_inner->sizeHint();
    const int row = m_holder ? m_holder->sizeHint().height() : 0;
    // Width is the wider of fields and row; height is the fields plus the same 2 pixels FitScroll
    // adds, plus the row.
    return {qMax(inner.width(), m_holder ? m_holder->sizeHint().width() : 0), inner.height() + 2 + row};
}

QSize FormFrame::minimumSizeHint() const {
    // The row always; of the fields, as little as still scrolls.
    const int row = m_holder ? m_holder->sizeHint().height() : 0;
    // The row keeps its full height and the fields get at least 80 pixels.
    return {QWidget::minimumSizeHint().width(), row + 80};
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
    // Each option's value is its item data, which value and setValue use; the label is looked up.
    for (const Option& o : m_options) m_combo->addItem(kasro::tr(o.label), o.value);
    box->addWidget(m_combo);
    onLangChanged(this, [this] { retranslate(); });
}

QString ChoiceField::value() const { return m_combo->currentData().toString(); }

void ChoiceField::setValue(const QString& value) {
    const int i = m_combo->findData(value);
    // An unknown value leaves the choice as it was.
    if (i >= 0) m_combo->setCurrentIndex(i);
}

void ChoiceField::retranslate() {
    // Labels are set again by index, bounded by both lists.
    for (int i = 0; i < m_options.size() && i < m_combo->count(); ++i)
        m_combo->setItemText(i, kasro::tr(m_options.at(i).label));
}

// ---- Bare fields and typing filters

QLineEdit* labelledField(QVBoxLayout* col, const QString& label, const QString& icon, KitText** labelOut,
                         bool translated, FieldLook look) {
    auto* l = new KitText(QString(), TextStyle{look.labelPx, 600, 0, 0, &AppColors::inkSoft});
    // The flag is set before the text so the text is looked up or not as asked.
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
        // The icon is painted once at once, then again on theme changes while the edit lives.
        onThemeChanged(edit, paint);
    }
    col->addWidget(edit);
    return edit;
}

namespace {
void only(QLineEdit* edit, const QString& pattern, Qt::InputMethodHints hints) {
    // The validator is parented to the edit and matches the whole text, so every character must be
    // in the set.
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

FormField* FormPage::addField(const FieldDef& def) {
    // The key also goes into the hash; fields added through addField(F*) are listed but have no
    // key.
    FormField* field = makeField(def);
    m_fields.append(field);
    m_byKey.insert(def.key, field);
    return field;
}

// An unknown key gives null, and value() then an empty string.
FormField* FormPage::field(const QString& key) const { return m_byKey.value(key); }

QString FormPage::value(const QString& key) const {
    const FormField* f = field(key);
    return f ? f->text() : QString();
}

void FormPage::submitOnEnter() {
    // Each registered field's submitted signal starts save without waiting for it.
    for (FormField* f : m_fields) connect(f, &FormField::submitted, this, [this] { startDetached(save()); });
}

void FormPage::setBusy(bool busy) {
    // m_save is a QPointer, so a deleted button is skipped.
    if (m_save) m_save->setBusy(busy);
}

void FormPage::showFormError(const QString& sentence, bool translated) {
    // m_message is a QPointer, so a deleted message is skipped.
    if (m_message) m_message->set(sentence, false, translated);
}

QCoro::Task<> FormPage::save() {
    // The busy step below sets m_busy, so a save started while one runs returns at once.
    if (m_busy) co_return;
    // Every rule runs so that every message shows; a refusal sends nothing.
    const bool fieldsPass = checkFields(m_fields);
    // check() runs only once every field passes.
    const std::optional<QString> problem = fieldsPass ? check() : std::nullopt;
    if (!fieldsPass || problem) {
        // A field refusal alone clears the form sentence; a check refusal shows it and scrolls the
        // message into view.
        m_formError = problem.value_or(QString());
        showFormError(m_formError, true);
        if (problem && m_message) revealWidget(m_message);
        co_return;
    }
    QPointer<FormPage> self(this);
    m_formError.clear();
    showFormError(QString(), true);
    std::function<QCoro::Task<QVariant>()> request = [this] { return send(); };
    ActionSteps steps;
    // Busy state and the error sentence go through the virtual setBusy and showFormError, so a
    // subclass's own versions take part.
    steps.busy = [this](bool on) {
        m_busy = on;
        setBusy(on);
    };
    // The service's words and the general sentence are shown as looked up in the tables.
    steps.showError = [this](const QString& sentence) {
        m_formError = sentence;
        showFormError(sentence, true);
    };
    auto running = runAction<QVariant>(this, request, steps);
    co_await std::move(running);
}

}  // namespace kasro
