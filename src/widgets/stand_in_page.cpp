/*
 * Fills a PageFrame's body with a single muted, centred note saying the page is coming soon.
 */
#include "widgets/stand_in_page.h"

#include <QVBoxLayout>

#include "core/theme.h"
#include "widgets/kit_text.h"

namespace kasro {

StandInPage::StandInPage(const QString& title, QWidget* parent) : PageFrame(title, parent) {
    auto* inner = new QVBoxLayout(body());
    inner->setContentsMargins(20, 20, 20, 20);
    auto* note = new KitText(QStringLiteral("This page is coming soon."), TextStyle{14, 500, 0, 0, &AppColors::muted});
    note->setAlignment(Qt::AlignCenter);
    // Stretches of 1 above and 2 below put the note about a third of the way down the free height.
    inner->addStretch(1);
    inner->addWidget(note);
    inner->addStretch(2);
}

}  // namespace kasro
