/*
 * The update popup and the function that opens it. The dialog builds its widgets once, then a
 * single sync() reads the Updates busy flag, stage and progress, plus its own error, and shows or
 * hides each piece. sync() reruns on every Updates::changed and look change. The buttons either
 * start detached install or skip coroutines, or dismiss the offer and close the hosting AppSheet.
 * showUpdatePopup finds a host and waits on a popup that is already open rather than adding a
 * second one. Otherwise it shows a new dialog in a confirm-look sheet whose dismissal is guarded
 * by closable().
 */
#include "screens/common/update_dialog.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/theme.h"
#include "data/api_exception.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {

TextStyle dlgMutedSmall() { return TextStyle{12.5, 400, 0, 1.35, &AppColors::muted}; }

// Prefers the nearest AppFrame ancestor as host and falls back to the top-level window. A null
// context gives no host, and showUpdatePopup then returns at once.
QWidget* dlgHostOf(QWidget* context) {
    if (!context) return nullptr;
    if (auto* frame = findAncestor<AppFrame>(context)) return frame;
    return context->window();
}

}  // namespace

_UpdateDialog::_UpdateDialog(UpdateInfo info, AppSheet* sheet, QWidget* parent)
    : QWidget(parent), m_info(std::move(info)), m_sheet(sheet) {
    setObjectName(QStringLiteral("updateDialog"));
    setMaximumWidth(420);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 0, 24, 20);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new IconGlyph(QStringLiteral("system_update"), 24, &AppColors::teal700));
    m_title = new KitText(QString(), TextStyle{20, 700, -0.3, 0, &AppColors::ink});
    head->addWidget(m_title, 1);
    col->addLayout(head);

    // The headline is assembled from the offered and the running version, so it is marked
    // untranslated below.
    m_headline = new KitText(QStringLiteral("Kasro ") + m_info.version + QStringLiteral(" is ready. You have ") +
                                 appVersion() + QStringLiteral("."),
                             TextStyle{15, 700, 0, 1.3, &AppColors::ink});
    m_headline->setTranslated(false);
    m_headline->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    col->addWidget(m_headline);

    if (!m_info.notes.isEmpty()) {
        auto* notes = new KitText(m_info.notes, TextStyle{13, 400, 0, 1.4, &AppColors::inkSoft});
        notes->setTranslated(false);  // the maker's words, shown as plain text
        m_notes = new AppCard(notes, {.insets = QMargins(12, 10, 12, 10), .color = &AppColors::bg});
        col->addWidget(m_notes);
    }

    auto* about = new KitText(QStringLiteral("The update downloads and installs by itself, then the app opens again. "
                                             "Your data stays on this computer."),
                              dlgMutedSmall());
    about->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    col->addWidget(about);

    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    col->addWidget(m_bar);
    m_progressText = new KitText(QString(), dlgMutedSmall());
    m_progressText->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    col->addWidget(m_progressText);

    m_errorBox = new NoticeBox(QString(), Tone::bad);
    col->addWidget(m_errorBox);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_skip = new KitButton(QStringLiteral("Skip this version"), QString(), &textButtonStyle);
    m_skip->setObjectName(QStringLiteral("updateSkip"));
    // Skipping runs detached; skipNow closes the sheet itself once the skip has been tried.
    m_skip->setOnPressed([this] { startDetached(skipNow()); });
    m_later = new KitButton(QStringLiteral("Later"), QString(), &outlinedButtonStyle);
    m_later->setObjectName(QStringLiteral("updateLater"));
    m_later->setOnPressed([this] {
        // Later dismisses the offer and closes straight away, without awaiting anything.
        Updates::dismiss();
        if (m_sheet) m_sheet->closeWith(false);
    });
    m_update = new KitButton(QStringLiteral("Update now"), QStringLiteral("download"), &filledButtonStyle);
    m_update->setObjectName(QStringLiteral("updateNow"));
    m_update->setOnPressed([this] { startDetached(updateNow()); });
    actions->addWidget(m_skip);
    actions->addWidget(m_later);
    actions->addWidget(m_update);
    actions->addStretch(1);
    col->addLayout(actions);

    connect(&Updates::instance(), &Updates::changed, this, [this] { sync(); });
    onLookChanged(this, [this] { sync(); });
    sync();
}

// Only an optional update with no install under way may be closed by back, Escape or a tap
// outside; a required one never closes that way.
bool _UpdateDialog::closable() const { return !m_info.isRequired() && !Updates::instance().busy(); }

void _UpdateDialog::sync() {
    const Updates& u = Updates::instance();
    const bool busy = u.busy();
    const bool required = m_info.isRequired();
    m_title->setText(required ? QStringLiteral("Update required") : QStringLiteral("Update available"));
    m_bar->setVisible(busy);
    m_progressText->setVisible(busy);
    if (busy) {
        // The bar is determinate only while downloading with progress above zero. Before the first
        // value and during installing it runs as a busy bar.
        const bool counting = u.stage() == UpdateStage::downloading && u.progress() > 0;
        if (counting) {
            m_bar->setRange(0, 1000);
            // Progress in 0..1 is scaled to the 0..1000 range; for example 0.437 sets the value
            // 437.
            m_bar->setValue(int(u.progress() * 1000));
        } else {
            m_bar->setRange(0, 0);  // running without a value
        }
        if (u.stage() == UpdateStage::installing) {
            m_progressText->setTranslated(true);
            m_progressText->setText(QStringLiteral("Installing..."));
        } else {
            m_progressText->setTranslated(false);
            // Example: progress 0.437 reads "Downloading 44%". The number is part of the text, so
            // the text is not translated.
            m_progressText->setText(QStringLiteral("Downloading ") + QString::number(qRound(u.progress() * 100)) +
                                    QStringLiteral("%"));
        }
    }
    m_errorBox->setVisible(m_error.has_value());
    if (m_error) m_errorBox->setText(*m_error);
    // Skip and Later hide for a required update and while busy. That leaves only Update now, which
    // is disabled while busy.
    m_skip->setVisible(!required && !busy);
    m_later->setVisible(!required && !busy);
    m_update->setEnabled(!busy);
}

QCoro::Task<> _UpdateDialog::updateNow() {
    QPointer<_UpdateDialog> self(this);
    // Clears the last error and shows the busy state before the install starts.
    m_error.reset();
    sync();
    try {
        auto install = Updates::instance().install(m_info);
        co_await std::move(install);
    } catch (const ApiException& e) {
        // The guard keeps a dialog destroyed during the install from being written to.
        if (self) m_error = e.message;
    } catch (...) {
        if (self) m_error = ApiException::generalMessage();
    }
    // Redraws so an error, if any, appears in the notice box.
    if (self) sync();
}

QCoro::Task<> _UpdateDialog::skipNow() {
    QPointer<_UpdateDialog> self(this);
    try {
        auto skip = Updates::instance().skip(m_info);
        co_await std::move(skip);
    } catch (...) {
        // A setting that could not be written leaves the offer as it was.
    }
    // The sheet closes whether or not the skip was stored.
    if (self && m_sheet) m_sheet->closeWith(false);
}

QCoro::Task<> showUpdatePopup(QWidget* context, UpdateInfo info) {
    QWidget* host = dlgHostOf(context);
    if (!host) co_return;
    // One popup at a time: a second caller (the shell's listener and the page's check answer the same
    // offer) waits for the one on screen instead of stacking another.
    for (auto* open : host->findChildren<_UpdateDialog*>()) {
        auto* openSheet = findAncestor<AppSheet>(open);
        if (!openSheet || openSheet->isFinished()) continue;
        QPointer<AppSheet> shown(openSheet);
        auto waitShown = awaitSheet(shown);
        // The second caller completes when the popup already on screen closes, and opens nothing
        // itself.
        co_await std::move(waitShown);
        co_return;
    }
    // The sheet is created on the host and the dialog becomes its content.
    auto* sheet = new AppSheet(host, AppSheet::Look::Confirm, {});
    auto* dialog = new _UpdateDialog(info, sheet);
    QPointer<_UpdateDialog> guard(dialog);
    // Back, Escape and a tap outside close it only when it is optional and nothing is under way;
    // that way the update stays offered.
    sheet->setDismissGuard([guard] { return guard && guard->closable(); });
    sheet->setContent(dialog);
    sheet->show();
    sheet->raise();
    // Keyboard focus starts on Update now.
    dialog->updateButton()->setFocus();
    QPointer<AppSheet> waiting(sheet);
    auto closed = awaitSheet(waiting);
    // The task completes only when the sheet closes, matching the declaration's promise.
    co_await std::move(closed);
}

}  // namespace kasro
