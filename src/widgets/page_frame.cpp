#include "widgets/page_frame.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/theme.h"
#include "widgets/async_view.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"

namespace kasro {

PageFrame::PageFrame(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setObjectName(title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_bar = new PageTopBar(title);
    col->addWidget(m_bar);
    m_body = new QWidget;
    col->addWidget(m_body, 1);
    onLookChanged(this, [this] {
        retranslate();
        sync();
        update();
    });
}

void PageFrame::reloadOnData() {
    if (m_reloads) return;
    m_reloads = true;
    onDataChanged(this, [this] { reload(); });
}

void PageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::bg());
}

}  // namespace kasro
