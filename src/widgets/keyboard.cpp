/*
 * Makes Enter act like Tab in single-line and spin-box fields through one application-wide event
 * filter. Inside a widget that names a default button, Enter presses a focused button, or presses
 * the default button when no later field would take focus. Fields can opt out by setting a
 * property on themselves or an ancestor, and multi-line, search and action-key fields keep their
 * own Enter. The file also builds the keyboard shortcuts sheet.
 */
#include "widgets/keyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/theme.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {

// Dynamic property names: one marks a widget subtree that handles Enter itself, the other marks a
// dialog and points at its default button.
const char* const kHandlesEnter = "kasroHandlesEnter";
const char* const kDefaultButton = "kasroDefaultButton";
// QPointer clears itself when the filter is deleted, so installed() stays correct after uninstall.
QPointer<EnterMovesFocus>& theFilter() {
    static QPointer<EnterMovesFocus> filter;
    return filter;
}

bool flaggedUp(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kHandlesEnter).toBool()) return true;
    return false;
}

// The enter key a field announces (search, go, send keep their own meaning).
bool hasActionKey(const QWidget* w) {
    const QVariant v = w->property("enterKeyType");
    // An explicit "enterKeyType" property wins over what the input method reports.
    const int type = v.isValid() ? v.toInt() : w->inputMethodQuery(Qt::ImEnterKeyType).toInt();
    return type == Qt::EnterKeySearch || type == Qt::EnterKeyGo || type == Qt::EnterKeySend;
}

}  // namespace

void EnterMovesFocus::install() {
    // Calling install twice keeps the one filter; qApp as its parent deletes it at shutdown.
    if (theFilter()) return;
    theFilter() = new EnterMovesFocus;
    theFilter()->setParent(qApp);
    qApp->installEventFilter(theFilter());
}

void EnterMovesFocus::uninstall() {
    if (!theFilter()) return;
    qApp->removeEventFilter(theFilter());
    delete theFilter().data();
}

bool EnterMovesFocus::installed() { return !theFilter().isNull(); }

void EnterMovesFocus::setHandlesEnter(QWidget* field, bool on) {
    if (field) field->setProperty(kHandlesEnter, on);
}

// True only for QLineEdit or QAbstractSpinBox focus widgets that no ancestor marks as handling
// Enter, that are not inside a SearchField and that announce no search, go or send key.
bool EnterMovesFocus::movesOn(const QWidget* focus) {
    if (!focus) return false;
    // Multi-line notes keep Enter for new lines.
    if (qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus)) return false;
    const QLineEdit* line = qobject_cast<const QLineEdit*>(focus);
    const bool inSpin = findAncestor<QAbstractSpinBox>(focus) != nullptr;
    if (!line && !qobject_cast<const QAbstractSpinBox*>(focus)) return false;
    if (flaggedUp(focus) || findAncestor<SearchField>(focus)) return false;
    if (hasActionKey(focus)) return false;
    // An editable combo box takes Enter to accept its text.
    if (line && !inSpin && findAncestor<QComboBox>(focus)) return false;
    return true;
}

void EnterMovesFocus::setDefaultButton(QWidget* dialog, QAbstractButton* button) {
    // The button is stored as a QObject* property on the dialog; defaultButton reads it back from
    // the nearest ancestor that has one.
    if (dialog) dialog->setProperty(kDefaultButton, QVariant::fromValue<QObject*>(button));
}

QAbstractButton* EnterMovesFocus::defaultButton(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        const QVariant v = w->property(kDefaultButton);
        if (v.isValid()) return qobject_cast<QAbstractButton*>(v.value<QObject*>());
    }
    return nullptr;
}

namespace {

// The dialog that names a default button and holds the widget, or none.
QWidget* dialogOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kDefaultButton).isValid()) return w;
    return nullptr;
}

// Whether a field that Enter moves on from comes after this one in the dialog.
bool laterField(QWidget* dialog, QWidget* focus) {
    // Walks the circular focus chain and stops on coming back to focus or reaching the dialog
    // itself. It counts only visible, enabled, tab-focusable widgets inside the dialog that Enter
    // would move on from.
    for (QWidget* w = focus->nextInFocusChain(); w && w != focus; w = w->nextInFocusChain()) {
        if (!dialog->isAncestorOf(w)) continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && EnterMovesFocus::movesOn(w))
            return true;
        if (w == dialog) break;
    }
    return false;
}

// A missing, hidden or disabled button gives false, so the key event continues to its receiver.
bool press(QAbstractButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    button->click();
    return true;
}

}  // namespace

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat is ignored so holding Enter does not race through a form. Any Ctrl, Shift or Alt
    // combination is left to shortcuts such as Ctrl + Enter.
    if (key->isAutoRepeat() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) return false;
    QWidget* focus = QApplication::focusWidget();
    // The event reaches the filter once per receiver on its way up; act on the focused one only.
    if (!focus || watched != focus) return false;
    if (QWidget* dialog = dialogOf(focus)) {
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (button) return press(button);
        // A field with its own use of Enter (a search, a note) keeps it.
        for (const QWidget* w = focus; w && w != dialog; w = w->parentWidget())
            if (w->property(kHandlesEnter).toBool()) return false;
        if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) return false;
        if (findAncestor<SearchField>(focus) || hasActionKey(focus)) return false;
        // A combo box or spin box that does not move on keeps Enter for itself; any other focus (a
        // list, say) presses the default button.
        const bool field = qobject_cast<QLineEdit*>(focus) || findAncestor<QAbstractSpinBox>(focus) ||
                           qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QComboBox*>(focus);
        if (!movesOn(focus)) return field ? false : press(defaultButton(focus));
        // On the last field of a dialog, Enter submits. Example: with name then price, Enter in
        // name moves to price and Enter in price presses the default button.
        if (!laterField(dialog, focus)) return press(defaultButton(focus));
    }
    if (!movesOn(focus)) return false;
    // A synthetic Tab to the focused widget moves focus by its normal tab logic; returning true
    // swallows the original Enter.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    return true;
}

// ---- shortcuts dialog

namespace {

// A key cap: bold 12.5 with even-width digits on the page colour, line border, radius 6.
class KeyCap : public QWidget {
public:
    explicit KeyCap(const QString& keys, QWidget* parent = nullptr) : QWidget(parent), m_keys(keys) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        onThemeChanged(this, [this] { update(); });
    }
    QSize sizeHint() const override {
        const QFont f = uiFont(12.5, 700);
        // The 16 and 8 add the cap's padding: 8 px on each side, matching the text's x of 8 in
        // paintEvent, and 4 px above and below.
        return {int(std::ceil(tabularWidth(f, m_keys))) + 16, int(std::ceil(QFontMetricsF(f).height())) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(AppColors::bg());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QFont f = uiFont(12.5, 700);
        const QFontMetricsF fm(f);
        p.setPen(AppColors::ink());
        // The baseline y of (height + ascent - descent) / 2 centres the glyph box vertically.
        paintTabular(p, QPointF(8, (height() + fm.ascent() - fm.descent()) / 2), f, m_keys);
    }

private:
    QString m_keys;
};

struct Shortcut {
    const char* keys;
    const char* does;
};

QWidget* shortcutSection(const QString& heading, const std::vector<Shortcut>& rows) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(8);
    auto* title = new KitText(heading, TextStyle{11, 800, 0.8, 0, &AppColors::muted});
    col->addWidget(title);
    for (const Shortcut& s : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* capColumn = new QWidget;
        // A fixed minimum width for the cap column lines up every description in a section,
        // whatever the cap's length.
        capColumn->setMinimumWidth(132);
        auto* capBox = new QHBoxLayout(capColumn);
        capBox->setContentsMargins(0, 0, 0, 0);
        capBox->addWidget(new KeyCap(QString::fromLatin1(s.keys)));
        capBox->addStretch(1);
        row->addWidget(capColumn);
        auto* does = new KitText(QString::fromLatin1(s.does), TextStyle{13.5, 400});
        row->addWidget(does, 1);
        col->addLayout(row);
    }
    return box;
}

}  // namespace

AppSheet* openShortcuts(QWidget* context) {
    return openAppSheet(context,
                        [](AppSheet* sheet) {
                            auto* body = new QWidget;
                            auto* col = new QVBoxLayout(body);
                            col->setContentsMargins(20, 16, 20, 16);
                            col->setSpacing(12);
                            auto* head = new QHBoxLayout;
                            head->setSpacing(10);
                            head->addWidget(new IconGlyph(QStringLiteral("keyboard"), 24, &AppColors::teal700));
                            head->addWidget(new KitText(QStringLiteral("Keyboard shortcuts"), TextStyle{18, 700}), 1);
                            col->addLayout(head);

                            auto* list = new QWidget;
                            auto* listCol = new QVBoxLayout(list);
                            listCol->setContentsMargins(0, 0, 0, 0);
                            listCol->addWidget(shortcutSection(QStringLiteral("EVERYWHERE"),
                                                               {{"F1", "Home"},
                                                                {"F2", "New sale"},
                                                                {"F3", "Sales"},
                                                                {"F4", "Add stock"},
                                                                {"F5", "Products"},
                                                                {"F6", "Customers"},
                                                                {"F7", "Inventory"},
                                                                {"F8", "Reports"},
                                                                {"F9", "Accounts"},
                                                                {"F10", "Purchases"},
                                                                {"Ctrl + /", "Keyboard shortcuts"},
                                                                {"Alt + Left", "Back"},
                                                                {"Enter", "Next field (forms)"},
                                                                {"Tab / Shift + Tab", "Next / previous field"},
                                                                {"Esc", "Close a window"}}));
                            listCol->addWidget(shortcutSection(QStringLiteral("NEW SALE"),
                                                               {{"Enter (search box)", "Add the first match"},
                                                                {"Ctrl + Enter", "Save the bill"},
                                                                {"Ctrl + T", "New bill"},
                                                                {"Ctrl + W", "Close the bill"},
                                                                {"Ctrl + Tab", "Next bill"},
                                                                {"F11", "Full screen"}}));
                            auto* scroll = new QScrollArea;
                            scroll->setFrameShape(QFrame::NoFrame);
                            scroll->setWidgetResizable(true);
                            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                            scroll->setWidget(list);
                            scroll->setMaximumWidth(460);
                            // Short lists show in full, and longer ones start at 420 px and
                            // scroll.
                            scroll->setMinimumHeight(qMin(420, list->sizeHint().height()));
                            // The scroll area and its viewport's inner widget are made transparent
                            // so the sheet background shows through.
                            scroll->setStyleSheet(QStringLiteral(
                                "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
                            col->addWidget(scroll, 1);

                            auto* actions = new QHBoxLayout;
                            actions->addStretch(1);
                            auto* close = new KitButton(QStringLiteral("Close"), QString(), &textButtonStyle);
                            close->setOnPressed([sheet] { sheet->closeWith(true); });
                            actions->addWidget(close);
                            col->addLayout(actions);
                            return body;
                        },
                        {.maxWidth = 520});
}

QCoro::Task<> showShortcuts(QWidget* context) {
    // A QPointer is used so a sheet deleted while open is seen as null rather than a dangling
    // pointer.
    QPointer<AppSheet> sheet = openShortcuts(context);
    co_await awaitSheet(sheet);
}

}  // namespace kasro
