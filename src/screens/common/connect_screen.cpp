/*
 * A full-window cover: a warning badge, the shop's name, a title, OnlineGate's refusal text and a
 * "Try again" button, stacked in a column centred inside a scroll area. The cover paints its own
 * background, and the scroll area is made transparent so that background shows through. "Try
 * again" starts an OnlineGate check. sync runs whenever the gate or the session signals a change:
 * it writes the session's shop name and keeps the button busy and disabled while a check is
 * running.
 */
#include "screens/common/connect_screen.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "sync/online_gate.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {
// The column grows no wider than this; wider windows give the rest to the side stretches.
constexpr int kColumnWidth = 420;
}

ConnectScreen::ConnectScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectScreen"));
    // The cover holds the focus itself, so nothing underneath can.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);

    auto* column = new QWidget;
    column->setMaximumWidth(kColumnWidth);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(24, 32, 24, 32);
    box->setSpacing(0);

    auto* badge = new IconBadge(QStringLiteral("wifi_off"), Tone::warn, 72);
    box->addWidget(badge, 0, Qt::AlignHCenter);
    box->addSpacing(20);

    // The shop's own name, as the owner typed it.
    m_shop = new KitText(QString(), TextStyle{14, 600, 0, 0, &AppColors::muted});
    m_shop->setTranslated(false);
    m_shop->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_shop);
    box->addSpacing(6);

    m_title = new KitText(QStringLiteral("Connect to the internet"), TextStyle{24, 800});
    m_title->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_title);
    box->addSpacing(10);

    // Read once here; sync does not refresh it.
    m_text = new KitText(OnlineGate::refusalText(), TextStyle{14.5, 400, 0, 1.45, &AppColors::muted});
    m_text->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_text);
    box->addSpacing(28);

    m_retry = new BusyButton(
        QStringLiteral("Try again"), [] { startDetached(OnlineGate::instance().check()); }, false,
        QStringLiteral("refresh"));
    m_retry->setMinimumWidth(200);
    box->addWidget(m_retry, 0, Qt::AlignHCenter);

    // Centred both ways while it fits; scrolls on a short window.
    auto* inner = new QWidget;
    auto* centre = new QVBoxLayout(inner);
    centre->setContentsMargins(0, 0, 0, 0);
    // A row of stretches, not an alignment: an aligned item would get no height for its wrapped texts.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // At a 1000 px width, the side stretches take what the column's 420 px maximum leaves; on a
    // narrow window the 1:100:1 factors give the column nearly all the width.
    row->addWidget(column, 100);
    row->addStretch(1);
    // Equal stretches above and below centre the row vertically while it fits.
    centre->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    // Clears the scroll area's background and its inner widget's, so the colour painted in
    // paintEvent shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Both the gate and the session can change what the cover shows, so either one triggers sync.
    connect(&OnlineGate::instance(), &OnlineGate::changed, this, &ConnectScreen::sync);
    connect(&Session::instance(), &Session::changed, this, &ConnectScreen::sync);
    // Repaints so paintEvent picks up the new theme's background colour.
    onThemeChanged(this, [this] { update(); });
    sync();
}

void ConnectScreen::sync() {
    m_shop->setText(Session::instance().shopName());
    const bool checking = OnlineGate::instance().checking();
    m_retry->setBusy(checking);
    // A disabled button cannot start a second check while one is under way.
    m_retry->setEnabled(!checking);
}

void ConnectScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::bg());
}

}  // namespace kasro
