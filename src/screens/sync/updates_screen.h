// The App updates page: what runs now, what the feed offers and when it was read, a manual check,
// the automatic-check switch and the skipped version.
#pragma once

#include <QCoroTask>

#include "widgets/page_frame.h"

namespace kasro {

class IconBadge;
class InfoRow;
class KitButton;
class KitSwitch;
class KitText;

class UpdatesScreen : public PageFrame {
    Q_OBJECT
public:
    explicit UpdatesScreen(QWidget* parent = nullptr);

    bool autoShown() const { return m_auto; }
    QString skippedVersion() const { return m_skipped; }

    IconBadge* badge() const { return m_badge; }
    KitText* titleText() const { return m_title; }
    KitText* lineText() const { return m_line; }
    KitText* notesText() const { return m_notes; }
    InfoRow* thisVersionRow() const { return m_thisVersion; }
    InfoRow* latestRow() const { return m_latestRow; }
    InfoRow* checkedRow() const { return m_checked; }
    KitButton* checkButton() const { return m_check; }
    KitButton* updateButton() const { return m_update; }
    KitText* unsupportedNote() const { return m_unsupported; }
    KitSwitch* autoSwitch() const { return m_switch; }
    QWidget* skippedRow() const { return m_skippedRow; }
    KitText* skippedText() const { return m_skippedText; }
    KitButton* showAgainButton() const { return m_showAgain; }

    // Reads the two settings again.
    QCoro::Task<> loadSettings();

protected:
    void sync() override;

private:
    QCoro::Task<> checkNow();
    QCoro::Task<> openPopup();
    QCoro::Task<> setAuto(bool on);
    QCoro::Task<> showAgain();

    bool m_auto = true;
    int m_autoChanges = 0;  // the owner's taps on the switch, so that a slower read does not undo one
    QString m_skipped;
    IconBadge* m_badge;
    KitText* m_title;
    KitText* m_line;
    KitText* m_notes;
    InfoRow* m_thisVersion;
    InfoRow* m_latestRow;
    InfoRow* m_checked;
    KitButton* m_check;
    KitButton* m_update;
    KitText* m_unsupported;
    KitSwitch* m_switch;
    QWidget* m_divider;
    QWidget* m_skippedRow;
    KitText* m_skippedText;
    KitButton* m_showAgain;
};

}  // namespace kasro
