// The Data & sync page: where the shop's records live, what the synchronisation is doing, "Sync now",
// the owner's upload of this device's records, the record counts and the backup file.
#pragma once

#include <QCoroTask>
#include <QList>
#include <optional>

#include "core/json.h"
#include "widgets/page_frame.h"

// The pointer members below only need these Qt class names, so no widget headers are included
// here.
class QLabel;
class QScrollArea;

namespace kasro {

// The page's own widget classes are only named here. The pointers are all this header needs.
class DeskColumns;
class IconBadge;
class InfoRow;
class KitButton;
class KitText;
class LoadingView;
class NoticeBox;
class SectionHeader;

// A PageFrame page. Its public getters expose the page's state and its child widgets, so other
// code can read what the page shows without walking its layout.
class DataSyncScreen : public PageFrame {
    Q_OBJECT
public:
    // The parent defaults to null, so the page can be created without an owner, as the screen
    // table's make lambda does.
    explicit DataSyncScreen(QWidget* parent = nullptr);

    // This returns a reference to the stored optional, which stays valid as long as the page
    // lives. An empty optional means no counts are held.
    const std::optional<Json>& counts() const { return m_counts; }
    bool syncing() const { return m_syncing; }
    bool uploading() const { return m_uploading; }
    bool savingBackup() const { return m_savingBackup; }
    // An empty optional means no backup path is held.
    const std::optional<QString>& backupPath() const { return m_backupPath; }

    DeskColumns* columns() const { return m_columns; }
    IconBadge* modeBadge() const { return m_modeBadge; }
    KitText* modeTitle() const { return m_modeTitle; }
    NoticeBox* uploadNotice() const { return m_notice; }
    KitButton* sendOnlineButton() const { return m_sendOnline; }
    QWidget* syncCard() const { return m_syncCard; }
    IconBadge* syncBadge() const { return m_syncBadge; }
    KitText* syncShortText() const { return m_short; }
    KitText* syncLineText() const { return m_line; }
    InfoRow* lastSyncRow() const { return m_lastSync; }
    InfoRow* waitingRow() const { return m_waiting; }
    KitButton* syncNowButton() const { return m_syncNow; }
    KitButton* uploadAllButton() const { return m_uploadAll; }
    QWidget* countsCard() const { return m_countsCard; }
    // The count lines on show, label and shown value, in order.
    QList<QPair<QString, QString>> countLines() const;
    QWidget* backupCard() const { return m_backupCard; }
    KitButton* saveBackupButton() const { return m_saveBackup; }
    QLabel* backupPathLabel() const { return m_pathLabel; }
    KitButton* openFolderButton() const { return m_openFolder; }

    // Loads the counts again (what a pull on the page does).
    QCoro::Task<> loadCounts();

protected:
    // These override PageFrame's virtual hooks. They are protected, so only PageFrame and
    // subclasses call them directly.
    void sync() override;
    void reload() override;

private:
    QWidget* buildModeCard();
    QWidget* buildSyncCard();
    QWidget* buildCountsCard();
    QWidget* buildBackupCard();
    // Each of these returns a QCoro task, which does nothing useful until it is awaited or
    // started. The matching busy flags can be read through syncing(), uploading() and
    // savingBackup().
    QCoro::Task<> syncNow();
    QCoro::Task<> uploadAll();
    QCoro::Task<> sendOnline();
    QCoro::Task<> saveBackup();

    std::optional<Json> m_counts;
    bool m_syncing = false;
    bool m_uploading = false;
    bool m_savingBackup = false;
    std::optional<QString> m_backupPath;
    quint64 m_countsLoad = 0;

    QScrollArea* m_scroll;
    DeskColumns* m_columns;
    IconBadge* m_modeBadge;
    KitText* m_modeTitle;
    KitText* m_modeText;
    NoticeBox* m_notice;
    KitButton* m_sendOnline;
    SectionHeader* m_syncHead;
    QWidget* m_syncCard;
    IconBadge* m_syncBadge;
    KitText* m_short;
    KitText* m_line;
    InfoRow* m_lastSync;
    InfoRow* m_waiting;
    KitButton* m_syncNow;
    KitButton* m_uploadAll;
    QWidget* m_countsCard;
    LoadingView* m_countsLoading;
    QList<InfoRow*> m_countRows;
    SectionHeader* m_backupHead;
    QWidget* m_backupCard;
    KitButton* m_saveBackup;
    QLabel* m_pathLabel;
    KitButton* m_openFolder;
};

}  // namespace kasro
