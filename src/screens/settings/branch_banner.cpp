/*
 * Shows an amber strip whose text and back button follow the session's branch state; sync()
 * redraws both from Session after every session or look change, so callers never refresh it. The
 * back button switches to the main shop in a detached coroutine and reports a failure as a toast
 * on the strip.
 */
#include "screens/settings/branch_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include "core/detached_task.h"
#include "core/theme.h"
#include "sync/session.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

bool BranchBanner::shows() {
    const Session& s = Session::instance();
    // Acting for the main shop and being closed each bring the strip up, but only for a branch.
    return s.isBranch() && (s.branchActing() || s.branchClosed());
}

BranchBanner::BranchBanner(bool safeTop, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, safeTop ? 14 : 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new IconGlyph(QStringLiteral("account_tree"), 18, &AppColors::amberInk));
    m_text = new KitText({}, TextStyle{13, 600, 0, 0, &AppColors::amberInk});
    m_text->setFit(KitText::Fit::Wrap);
    row->addWidget(m_text, 1);
    m_back = new KitButton(QStringLiteral("Back to main shop"), {}, outlinedButtonStyle(this));
    m_back->setOnPressed([this] {
        const qint64 mainId = Session::instance().branchMainId();
        if (mainId <= 0) return;
        QPointer<BranchBanner> self(this);
        // The coroutine takes the pointer and the id as parameters, which are copied into its
        // frame, so it can run on after the press handler returns; the pointer turns null if the
        // banner is deleted meanwhile.
        startDetached([](QPointer<BranchBanner> self, qint64 id) -> QCoro::Task<> {
            try {
                co_await Session::instance().switchShop(id);
            } catch (const std::exception&) {
                if (self)
                    showToast(self, QStringLiteral("Could not switch the shop. Please try again."), {.error = true});
            }
        }(self, mainId));
    });
    row->addWidget(m_back);
    onLookChanged(this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

void BranchBanner::sync() {
    const Session& s = Session::instance();
    // Closed wins: a closed branch shows the view-only text even while it is worked in for the
    // main shop.
    if (s.branchClosed())
        m_text->setText(QStringLiteral("This branch is closed: you can view its records, not change them."));
    else
        m_text->setText(QStringLiteral("You are working in {name}, a branch of {main}."),
                        Json{{"name", toStd(s.shopName())}, {"main", toStd(s.branchMainName())}});
    m_back->setVisible(s.branchMainId() > 0);
}

void BranchBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::amber100());
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
}

}  // namespace kasro
