/*
 * Builds the page frame, a top bar over a body on a painted page background, and the scrolling
 * column a page places inside it. A frame re-runs retranslate(), sync() and a repaint on each look
 * change, and runs reload() on data changes only after reloadOnData().
 */
#include "widgets/page_frame.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/theme.h"
#include "widgets/async_view.h"
#include "widgets/kit_layout.h"
#include "widgets/look.h"
#include "widgets/pull_refresh.h"
#include "widgets/shell_nav.h"

namespace kasro {

ScrollColumn::ScrollColumn(int maxWidth, QMargins insets, std::function<void()> onPull, QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the column never outgrows the page
    auto* page = new QWidget;
    auto* pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(insets);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    pageCol->addWidget(maxWidth > 0 ? new Constrained(content, maxWidth) : new Constrained(content));
    pageCol->addStretch(1);
    setWidget(page);
    // Neither the viewport nor the page fills its background, so the background painted behind the
    // scroll area shows through.
    viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    if (onPull) new PullToRefresh(this, std::move(onPull));
}

ScrollColumn* PageFrame::scrollColumn(int maxWidth, QMargins insets, std::function<void()> onPull) {
    return new ScrollColumn(maxWidth, insets, std::move(onPull));
}

PageFrame::PageFrame(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setObjectName(title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_bar = new PageTopBar(title);
    col->addWidget(m_bar);
    m_body = new QWidget;
    col->addWidget(m_body, 1);
    // The virtuals are called from the lambda on later changes, so a derived page's overrides run.
    onLookChanged(this, [this] {
        retranslate();
        sync();
        update();
    });
}

void PageFrame::reloadOnData() {
    // The flag keeps repeated calls from connecting reload() a second time.
    if (m_reloads) return;
    m_reloads = true;
    onDataChanged(this, [this] { reload(); });
}

void PageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::bg());
}

}  // namespace kasro
