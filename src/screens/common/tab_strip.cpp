/*
 * A tab strip: a fixed-height row of KitButtons that scrolls sideways, over a QStackedLayout that
 * keeps one view per tab. add() puts the label, button and view at the same index in three
 * parallel lists, and setCurrent() moves the chosen index. Both end in sync(), which restyles
 * every tab, switches the stack and repaints the bar so the underline follows the chosen tab.
 * Theme changes also rerun sync().
 */
#include "screens/common/tab_strip.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>

#include "core/theme.h"
#include "widgets/kit_button.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// The chosen tab gets teal text and border at weight 700; the others get muted text, no border
// colour and weight 500. The 42px height fits inside the 46px scroll area.
ButtonStyle tabStyle(bool chosen) {
    ButtonStyle s;
    s.foreground = chosen ? ColorFn(&AppColors::teal800) : ColorFn(&AppColors::muted);
    s.border = chosen ? ColorFn(&AppColors::teal800) : ColorFn();
    s.minimumSize = {0, 42};
    s.paddingH = 16;
    s.radius = 0;
    s.fontPx = 14;
    s.weight = chosen ? 700 : 500;
    return s;
}

// The line under the tabs and the chosen tab's mark.
class TabBarBack : public QWidget {
public:
    // Returns the chosen tab's horizontal span in this widget's coordinates; an invalid rect draws
    // no mark.
    std::function<QRect()> marked;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
        if (marked) {
            const QRect r = marked();
            // The 3px mark sits on the bottom edge and covers the 1px line beneath that tab.
            if (r.isValid()) p.fillRect(QRect(r.left(), height() - 3, r.width(), 3), AppColors::teal800());
        }
    }
};

}  // namespace

_TabStrip::_TabStrip(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* back = new TabBarBack;
    m_bar = back;
    auto* barBox = new QHBoxLayout(m_bar);
    barBox->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(46);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_row = new QWidget;
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // This stretch stays last, and add() inserts each tab before it, so the tabs pack to the left.
    row->addStretch(1);
    scroll->setWidget(m_row);
    barBox->addWidget(scroll);
    // Maps the current tab's origin into the bar through the scroll area, so the mark follows a
    // scrolled row. Before the first add() there is no tab and the empty rect suppresses the mark.
    back->marked = [this]() -> QRect {
        KitButton* t = m_tabs.value(m_current);
        if (!t) return {};
        const QPoint at = t->mapTo(m_bar, QPoint(0, 0));
        return QRect(at.x(), 0, t->width(), 1);
    };
    col->addWidget(m_bar);
    auto* views = new QWidget;
    m_stack = new QStackedLayout(views);
    col->addWidget(views, 1);
    onThemeChanged(this, [this] { sync(); });
}

void _TabStrip::add(const QString& label, QWidget* view) {
    const int index = int(m_labels.size());
    m_labels << label;
    auto* tab = new KitButton(label, QString(), tabStyle(false));
    tab->setObjectName(QStringLiteral("tab%1").arg(index));
    tab->setOnPressed([this, index] { setCurrent(index); });
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    // count() - 1 places the new tab just ahead of the trailing stretch.
    row->insertWidget(row->count() - 1, tab);
    m_tabs << tab;
    m_views << view;
    m_stack->addWidget(view);
    sync();
}

void _TabStrip::setCurrent(int index) {
    // Out-of-range indices are ignored and the chosen tab stays as it was.
    if (index < 0 || index >= count()) return;
    m_current = index;
    sync();
}

void _TabStrip::sync() {
    for (int i = 0; i < count(); ++i) m_tabs[i]->setButtonStyle(tabStyle(i == m_current));
    // value() yields null for an index with no view, so an empty strip skips the switch.
    if (QWidget* v = m_views.value(m_current)) m_stack->setCurrentWidget(v);
    m_bar->update();
}

}  // namespace kasro
