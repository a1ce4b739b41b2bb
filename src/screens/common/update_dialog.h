// The update popup: what is ready, the release notes, "Update now", "Later", "Skip this version",
// and the download's progress. A required update's popup stays until the application is replaced.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app_state/updates.h"

class QProgressBar;

namespace kasro {

class AppSheet;
class AppCard;
class KitButton;
class KitText;
class NoticeBox;

class _UpdateDialog : public QWidget {
    Q_OBJECT
public:
    _UpdateDialog(UpdateInfo info, AppSheet* sheet, QWidget* parent = nullptr);
    const UpdateInfo& info() const { return m_info; }
    const std::optional<QString>& error() const { return m_error; }
    // Whether back, Escape or a tap outside may close it now.
    bool closable() const;

    KitText* titleText() const { return m_title; }
    KitText* headline() const { return m_headline; }
    QWidget* notesBox() const { return m_notes; }
    QProgressBar* progressBar() const { return m_bar; }
    KitText* progressText() const { return m_progressText; }
    NoticeBox* errorBox() const { return m_errorBox; }
    KitButton* skipButton() const { return m_skip; }
    KitButton* laterButton() const { return m_later; }
    KitButton* updateButton() const { return m_update; }

private:
    void sync();
    QCoro::Task<> updateNow();
    QCoro::Task<> skipNow();

    UpdateInfo m_info;
    QPointer<AppSheet> m_sheet;
    std::optional<QString> m_error;
    KitText* m_title;
    KitText* m_headline;
    QWidget* m_notes = nullptr;
    QProgressBar* m_bar;
    KitText* m_progressText;
    NoticeBox* m_errorBox;
    KitButton* m_skip;
    KitButton* m_later;
    KitButton* m_update;
};

// Opens the popup for the entry as a modal dialog; completes when it closes.
QCoro::Task<> showUpdatePopup(QWidget* context, UpdateInfo info);

}  // namespace kasro
