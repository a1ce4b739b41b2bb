/*
 * Builds a placeholder page: a top bar carrying the given title over a body with one muted note,
 * painted on the app background. The title also becomes the object name.
 */
#include "screens/shell/stand_in_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/theme.h"
#include "widgets/kit_text.h"
#include "widgets/shell_nav.h"

namespace kasro {

StandInPage::StandInPage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setObjectName(title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_bar = new PageTopBar(title);
    col->addWidget(m_bar);
    m_body = new QWidget;
    auto* inner = new QVBoxLayout(m_body);
    inner->setContentsMargins(20, 20, 20, 20);
    auto* note = new KitText(QStringLiteral("This page is coming soon."), TextStyle{14, 500, 0, 0, &AppColors::muted});
    note->setAlignment(Qt::AlignCenter);
    // Stretches of 1 above and 2 below put the note about a third of the way down the body instead
    // of at its centre.
    inner->addStretch(1);
    inner->addWidget(note);
    inner->addStretch(2);
    col->addWidget(m_body, 1);
}

void StandInPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::bg());
}

}  // namespace kasro
