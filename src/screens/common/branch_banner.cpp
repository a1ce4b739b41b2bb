/*
 * BranchBanner is an amber strip whose texts and button follow the Session. sync runs on
 * construction, on look changes and on every Session change. It shows the acting sentence and the
 * back button only while acting for the main shop, and the closed notice only while the branch is
 * closed. Pressing the button runs _back, which marks the banner busy while openShop moves to the
 * main shop. Busy means the button is disabled and a spinner takes the icon's place; it is cleared
 * afterwards if the banner still exists.
 */
#include "screens/common/branch_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/shop_switch.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

bool BranchBanner::shows() {
    const Session& s = Session::instance();
    // Both cases need a branch, so a main shop never shows the banner.
    return s.isBranch() && (s.branchActing() || s.branchClosed());
}

BranchBanner::BranchBanner(bool safeTop, QWidget* parent) : QWidget(parent) {
    Q_UNUSED(safeTop);  // a desktop window has no system inset above it
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    const auto ink = [] { return AppColors::amberInk(); };
    row->addWidget(new IconGlyph(QStringLiteral("storefront"), 20, ink), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    // Starts empty; sync fills it with the shop and main shop names.
    m_acting = new KitText({}, TextStyle{12.5, 600, 0, 1.3, ink});
    m_acting->setFit(KitText::Fit::Wrap);
    m_closed = new KitText(QStringLiteral("This branch is closed: you can view its records, not change them."),
                           TextStyle{12.5, 700, 0, 0, ink});
    m_closed->setFit(KitText::Fit::Wrap);
    col->addWidget(m_acting);
    col->addWidget(m_closed);
    col->addSpacing(4);
    ButtonStyle style = outlinedButtonStyle(this);
    style.minimumSize = {0, 36};
    style.narrowMinHeight = 36;
    style.paddingH = 12;
    m_back = new KitButton(QStringLiteral("Back to main shop"), QStringLiteral("store"), style);
    // A child of the button, put in the icon's place by setBusy.
    m_spinner = new Spinner(16, 2, ink, m_back);
    m_spinner->hide();
    QPointer<BranchBanner> self(this);
    m_back->setOnPressed([self] {
        // m_busy ignores further presses while a move is under way, and self skips the press if
        // the banner is gone.
        if (self && !self->m_busy) startDetached(self->_back());
    });
    col->addWidget(m_back, 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    onLookChanged(this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

void BranchBanner::sync() {
    const Session& s = Session::instance();
    m_acting->setVisible(s.branchActing());
    // Set on every sync, even while hidden, so the names are current when it shows.
    m_acting->setText(QStringLiteral("You are working in {name}, a branch of {main}."),
                      Json{{"name", toStd(s.shopName())}, {"main", toStd(s.branchMainName())}});
    m_closed->setVisible(s.branchClosed());
    m_back->setVisible(s.branchActing());
    update();
}

void BranchBanner::setBusy(bool on) {
    m_busy = on;
    m_back->setEnabled(!on);
    spinInIconPlace(m_back, m_spinner, QStringLiteral("store"), on);
}

QCoro::Task<> BranchBanner::_back() {
    QPointer<BranchBanner> self(this);
    setBusy(true);
    const Session& s = Session::instance();
    const QString main = s.branchMainName();
    // An empty main shop name falls back to the translated "Main shop".
    auto moving = openShop(this, s.branchMainId(), main.isEmpty() ? kasro::tr(QStringLiteral("Main shop")) : main);
    co_await moving;
    // The banner may be destroyed during the await, so busy is cleared only if it still exists.
    if (self) setBusy(false);
}

void BranchBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::amber100());
    // A one-pixel line along the bottom edge separates the strip from what lies below it.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
}

}  // namespace kasro
