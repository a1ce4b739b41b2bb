/*
 * Builds and drives the App updates page: two cards in a scroll area. One shows the running
 * version, the feed's latest entry, and the check and update buttons; the other holds the
 * automatic-check switch and the skipped-version row. sync() recomputes every widget from the
 * Updates singleton plus two settings cached on the page, m_auto and m_skipped. It runs at
 * construction and whenever Updates emits changed. loadSettings reads those two settings
 * asynchronously, and the button coroutines call it again after a popup or a stored change. Each
 * coroutine that touches the page after an await holds a QPointer and stops if the page was
 * destroyed meanwhile.
 */
#include "screens/sync/updates_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/updates.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/update_dialog.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// This is the muted style for the page's secondary texts; only the pixel size varies between them.
TextStyle upMuted(double px = 13) { return TextStyle{px, 400, 0, 1.35, &AppColors::muted}; }

// For example, with appVersion() "2.1" and appBuild() 40 this gives "2.1 (build 40)".
QString upRunningText() {
    return appVersion() + QStringLiteral(" (build ") + QString::number(appBuild()) + QLatin1Char(')');
}

// This is true only when the feed has an entry and that entry reports itself newer. sync() relies
// on it to guard every dereference of latest.
bool upNewer() {
    const auto& latest = Updates::instance().latest();
    return latest && latest->isNewer();
}

}  // namespace

UpdatesScreen::UpdatesScreen(QWidget* parent) : PageFrame(QStringLiteral("App updates"), parent) {
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the viewport not filling its background, the page's own background shows behind the
    // cards.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(16, 12, 16, 24);
    page->setSpacing(12);

    // First card: this version, the feed's, the check.
    auto* first = new QWidget;
    auto* col = new QVBoxLayout(first);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // The badge starts as verified/ok. The sync() call at the end of the constructor sets its real
    // state.
    m_badge = new IconBadge(QStringLiteral("verified"), Tone::ok, 46);
    head->addWidget(m_badge, 0, Qt::AlignTop);
    auto* heads = new QVBoxLayout;
    heads->setSpacing(2);
    m_title = new KitText(QString(), titleSmallStyle(17));
    m_title->setTranslated(false);  // built from version texts
    m_line = new KitText(QString(), upMuted());
    heads->addWidget(m_title);
    heads->addWidget(m_line);
    head->addLayout(heads, 1);
    col->addLayout(head);
    m_notes = new KitText(QString(), TextStyle{13, 400, 0, 1.4, &AppColors::inkSoft});
    m_notes->setTranslated(false);  // the maker's words, as plain text
    col->addWidget(m_notes);
    // This row is filled once here. sync() never touches it, since the running version does not
    // change while the page exists.
    m_thisVersion = new InfoRow(QStringLiteral("This version"), upRunningText());
    m_latestRow = new InfoRow(QStringLiteral("Latest version"), QStringLiteral("-"));
    m_checked = new InfoRow(QStringLiteral("Last checked"), QStringLiteral("Not yet"));
    col->addWidget(m_thisVersion);
    col->addWidget(m_latestRow);
    col->addWidget(m_checked);
    // A press starts checkNow detached. sync() marks the button busy and disables it while Updates
    // is at the checking stage, so a second press cannot start a parallel check.
    m_check = new BusyButton(
        QStringLiteral("Check for updates"), [this] { startDetached(checkNow()); }, false, QStringLiteral("refresh"));
    m_check->setObjectName(QStringLiteral("checkForUpdates"));
    m_update = new KitButton(QStringLiteral("Update now"), QStringLiteral("download"), &outlinedButtonStyle);
    m_update->setObjectName(QStringLiteral("updateNow"));
    // This opens the popup for the entry already read, without checking the feed again.
    m_update->setOnPressed([this] { startDetached(openPopup()); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_check);
    buttons->addWidget(m_update);
    buttons->addStretch(1);
    col->addLayout(buttons);
    // sync() shows this note only when Updates::supported() is false.
    m_unsupported = new KitText(QStringLiteral("Updates are checked on Android and Windows."), upMuted(12));
    col->addWidget(m_unsupported);
    page->addWidget(new AppCard(first));

    // Second card: the automatic checks and the skipped version.
    auto* second = new QWidget;
    auto* col2 = new QVBoxLayout(second);
    col2->setContentsMargins(0, 0, 0, 0);
    col2->setSpacing(12);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(12);
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTexts->addWidget(new KitText(QStringLiteral("Check for updates automatically"), titleSmallStyle(14)));
    switchTexts->addWidget(new KitText(
        QStringLiteral("When the app opens and every 6 hours. A popup shows when a new version is ready."), upMuted()));
    switchRow->addLayout(switchTexts, 1);
    m_switch = new KitSwitch;
    m_switch->setObjectName(QStringLiteral("autoCheck"));
    m_switch->setCheckable(true);
    // The switch starts on to match m_auto's default until loadSettings brings the stored value.
    m_switch->setChecked(true);
    // clicked is emitted only by the user's press, not by setChecked, so sync() updating the
    // switch never loops back into setAuto.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { startDetached(setAuto(on)); });
    switchRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    col2->addLayout(switchRow);
    // sync() hides the divider and the skipped row together when no version is skipped.
    m_divider = new Divider;
    col2->addWidget(m_divider);
    m_skippedRow = new QWidget;
    auto* skipped = new QHBoxLayout(m_skippedRow);
    skipped->setContentsMargins(0, 0, 0, 0);
    m_skippedText = new KitText(QString(), upMuted(13.5));
    m_skippedText->setTranslated(false);  // translated with the version filled in after
    skipped->addWidget(m_skippedText, 1);
    m_showAgain = new KitButton(QStringLiteral("Show it again"), QString(), &textButtonStyle);
    m_showAgain->setObjectName(QStringLiteral("showAgain"));
    m_showAgain->setOnPressed([this] { startDetached(showAgain()); });
    skipped->addWidget(m_showAgain);
    col2->addWidget(m_skippedRow);
    page->addWidget(new AppCard(second));
    page->addStretch(1);
    scroll->setWidget(new Constrained(content));

    // The connection comes before the first sync(), so no change is missed. Until loadSettings
    // finishes, the switch shows on and the skipped row stays hidden.
    connect(&Updates::instance(), &Updates::changed, this, [this] { sync(); });
    sync();
    startDetached(loadSettings());
}

void UpdatesScreen::sync() {
    const Updates& u = Updates::instance();
    const bool isNewer = upNewer();
    const auto& latest = u.latest();
    // For example, with a newer entry "2.0" and version 1.9 running, the badge becomes
    // system_update/warn, the title "Version 2.0 is ready" and the line "You have 1.9.".
    m_badge->setIconName(isNewer ? QStringLiteral("system_update") : QStringLiteral("verified"));
    m_badge->setTone(isNewer ? Tone::warn : Tone::ok);
    m_title->setText(isNewer ? QString(QStringLiteral("Version ") + latest->version + QStringLiteral(" is ready"))
                             : QString(QStringLiteral("Kasro ") + appVersion()));
    // The newer-version line carries a version number, so it is shown untranslated. The other
    // choices are fixed phrases or the error text.
    m_line->setTranslated(!isNewer);
    // Without an entry read, the last check's own outcome (the one at start-up too) says why.
    m_line->setText(isNewer                ? QString(QStringLiteral("You have ") + appVersion() + QStringLiteral("."))
                    : latest               ? QStringLiteral("This is the latest version.")
                    : !u.error().isEmpty() ? u.error()
                                           : QStringLiteral("Not checked yet."));
    // isNewer guards the dereference of latest. Notes are hidden when the entry has none.
    m_notes->setVisible(isNewer && !latest->notes.isEmpty());
    m_notes->setText(isNewer ? latest->notes : QString());
    // This gives, for example, "2.0 (build 60)". It falls back to "-" while no entry has been
    // read.
    m_latestRow->setValue(latest ? QString(latest->version + QStringLiteral(" (build ") +
                                           QString::number(latest->build) + QLatin1Char(')'))
                                 : QStringLiteral("-"));
    m_checked->setValue(u.lastChecked() ? Fmt::ago(u.lastChecked()) : QStringLiteral("Not yet"));
    const bool checking = u.stage() == UpdateStage::checking;
    m_check->setBusy(checking);
    m_check->setEnabled(Updates::supported() && !checking);
    m_update->setVisible(isNewer);
    // Update now is disabled while Updates reports any work in progress, not only a check.
    m_update->setEnabled(!u.busy());
    m_unsupported->setVisible(!Updates::supported());
    // The switch follows m_auto, so after a failed store it still shows what the user asked for.
    m_switch->setChecked(m_auto);
    const bool hasSkipped = !m_skipped.isEmpty();
    m_divider->setVisible(hasSkipped);
    m_skippedRow->setVisible(hasSkipped);
    // The text is set even while the row is hidden. The skipped version fills {v} in the
    // translated template.
    m_skippedText->setText(kasro::tr(QStringLiteral("Skipped version: {v}"), Json{{"v", m_skipped}}));
}

// The two settings are read one after the other. The tap count is captured first: if the user
// flips the switch during the read, m_autoChanges differs and the stale value is dropped. For
// example, with 0 captured, a tap makes it 1, so a read returning true no longer overwrites the
// tapped false. The skipped version is always taken.
QCoro::Task<> UpdatesScreen::loadSettings() {
    QPointer<UpdatesScreen> self(this);
    const int changes = m_autoChanges;
    auto readAuto = Updates::autoCheck();
    const bool on = co_await std::move(readAuto);
    if (!self) co_return;
    auto readSkip = Updates::skipped();
    const QString skipped = co_await std::move(readSkip);
    if (!self) co_return;
    if (m_autoChanges == changes) m_auto = on;
    m_skipped = skipped;
    sync();
}

// An empty result means the check failed. The toast shows Updates' error, flagged as an error
// unless notPublished() is true. After the popup closes, the settings are read again so a change
// made from it shows here.
QCoro::Task<> UpdatesScreen::checkNow() {
    QPointer<UpdatesScreen> self(this);
    auto check = Updates::instance().check();
    const std::optional<UpdateInfo> found = co_await std::move(check);
    if (!self) co_return;
    if (!found) {
        showToast(this, Updates::instance().error(), {.error = !Updates::instance().notPublished()});
        co_return;
    }
    if (!found->isNewer()) {
        showToast(this, QStringLiteral("You have the latest version."));
        co_return;
    }
    auto popup = showUpdatePopup(this, *found);
    co_await std::move(popup);
    if (!self) co_return;
    auto reload = loadSettings();
    co_await std::move(reload);
}

QCoro::Task<> UpdatesScreen::openPopup() {
    QPointer<UpdatesScreen> self(this);
    // auto drops the reference, so the popup gets its own copy of the entry, which a later feed
    // change cannot alter.
    const auto latest = Updates::instance().latest();
    if (!latest) co_return;
    auto popup = showUpdatePopup(this, *latest);
    co_await std::move(popup);
    if (!self) co_return;
    auto reload = loadSettings();
    co_await std::move(reload);
}

// The counter is bumped and m_auto set before the store, so the switch answers at once and any
// pending loadSettings discards its older read. Nothing touches the page after the await, so no
// QPointer is needed.
QCoro::Task<> UpdatesScreen::setAuto(bool on) {
    ++m_autoChanges;
    m_auto = on;
    sync();
    try {
        auto store = Updates::instance().setAutoCheck(on);
        co_await std::move(store);
    } catch (...) {
        // The switch shows what was asked; the stored value is read again on the next visit.
    }
}

// This calls skip with a default UpdateInfo. Whether that succeeds or fails, the settings are read
// again so the row matches what was stored. The error is shown only if the page still exists.
QCoro::Task<> UpdatesScreen::showAgain() {
    QPointer<UpdatesScreen> self(this);
    try {
        auto clear = Updates::instance().skip(UpdateInfo{});
        co_await std::move(clear);
    } catch (...) {
        if (self) showError(this, std::current_exception());
    }
    if (!self) co_return;
    auto reload = loadSettings();
    co_await std::move(reload);
}

}  // namespace kasro
