/*
 * Builds the keyboard shortcuts sheet. openShortcuts gives openAppSheet a builder that lays out a
 * heading, two sections of shortcuts inside a scroll area, and a Close button, with the sheet
 * capped at 520 wide. shortcutSection turns a list of key and description pairs into rows, and
 * KeyCap draws each key text as a bordered cap. showShortcuts opens the same sheet and waits on it
 * through a guarded pointer, so its task ends once the sheet is closed.
 */
#include "widgets/shortcuts_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "core/theme.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// A key cap: bold 12.5 with even-width digits on the page colour, line border, radius 6.
class KeyCap : public QWidget {
public:
    // A fixed size policy keeps each cap at its hinted size, so it never stretches across the key
    // column. Colours are read at paint time, so a theme change only needs a repaint.
    explicit KeyCap(const QString& keys, QWidget* parent = nullptr) : QWidget(parent), m_keys(keys) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        onThemeChanged(this, [this] { update(); });
    }
    // The width is the text measured with even-width digits plus 8 px on each side, and the height
    // is the font height plus 4 px above and below. For example, keys measuring 30.2 wide give
    // ceil(30.2) + 16 = 47.
    QSize sizeHint() const override {
        const QFont f = uiFont(12.5, 700);
        return {int(std::ceil(tabularWidth(f, m_keys))) + 16, int(std::ceil(QFontMetricsF(f).height())) + 8};
    }

protected:
    // This uses the same font as sizeHint, so the text lands inside the size the cap asked for.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(AppColors::bg());
        // The rectangle is inset by half a pixel so the 1 px border falls on pixel centres and is
        // not clipped at the widget's edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QFont f = uiFont(12.5, 700);
        const QFontMetricsF fm(f);
        p.setPen(AppColors::ink());
        // x = 8 matches the left padding in sizeHint. A baseline of (height + ascent − descent) /
        // 2 centres the glyphs' ascent-to-descent box vertically in the cap.
        paintTabular(p, QPointF(8, (height() + fm.ascent() - fm.descent()) / 2), f, m_keys);
    }

private:
    QString m_keys;
};

// Both texts are plain character literals and are read as Latin-1 when shown.
struct Shortcut {
    const char* keys;
    const char* does;
};

// Builds one section: a small muted heading, then a row for each shortcut, with the key cap on the
// left and its description taking the remaining width.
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
        // Every key column is at least 132 wide, and the stretch after the cap keeps the cap at
        // the left. Because of this, descriptions in all rows start at the same x unless a cap is
        // wider than 132.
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

// openAppSheet calls the builder with the sheet, which lets the Close button capture that sheet
// and close it.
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
                            // The list scrolls only vertically, and widgetResizable makes it
                            // follow the viewport's width.
                            auto* scroll = new QScrollArea;
                            scroll->setFrameShape(QFrame::NoFrame);
                            scroll->setWidgetResizable(true);
                            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                            scroll->setWidget(list);
                            scroll->setMaximumWidth(460);
                            // A short list gets only its own height, while a long one shows at
                            // least 420 before scrolling. For example, a list hint of 300 gives
                            // 300, and a hint of 900 gives 420.
                            scroll->setMinimumHeight(qMin(420, list->sizeHint().height()));
                            // Both the scroll area and the widget inside its viewport are made
                            // transparent, so the sheet's own background shows behind the list.
                            scroll->setStyleSheet(QStringLiteral(
                                "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
                            col->addWidget(scroll, 1);

                            auto* actions = new QHBoxLayout;
                            actions->addStretch(1);
                            auto* close = new KitButton(QStringLiteral("Close"), QString(), &textButtonStyle);
                            // Closes the sheet with the value true.
                            close->setOnPressed([sheet] { sheet->closeWith(true); });
                            actions->addWidget(close);
                            col->addLayout(actions);
                            return body;
                        },
                        {.maxWidth = 520});
}

QCoro::Task<> showShortcuts(QWidget* context) {
    // QPointer reads null if the sheet is destroyed, so the wait never works through a dangling
    // pointer.
    QPointer<AppSheet> sheet = openShortcuts(context);
    co_await awaitSheet(sheet);
}

}  // namespace kasro
