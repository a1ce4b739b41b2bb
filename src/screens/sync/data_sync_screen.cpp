/*
 * Builds the Data & sync page: a mode card for online or offline work, a notice for sending device
 * data online, a sync card, counts of records per table from "/dashboard/counts", and a backup
 * card. Each widget is built once. sync() then sets every widget from Session, SyncService and the
 * screen's own flags and results, and it runs on each Session change and SyncService update. Each
 * action coroutine sets its flag, calls sync() so its button shows busy, awaits the work, then
 * clears the flag and calls sync() again. A QPointer guard covers the case where the screen is
 * destroyed during the await. Counts load on construction, on pull-to-refresh and through
 * reload().
 */
#include "screens/sync/data_sync_screen.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/backup.h"
#include "data/store.h"
#include "data/sync_tables.h"
#include "screens/common/sync_words.h"
#include "sync/sync_service.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/links.h"
#include "widgets/look.h"
#include "widgets/pull_refresh.h"

namespace kasro {

namespace {

// Muted text used for explanations on the cards; the size defaults to 13 px.
TextStyle dsMuted(double px = 13) { return TextStyle{px, 400, 0, 1.35, &AppColors::muted}; }

// The tables shown on the counts card, in order; the item and move tables are counted but not shown.
const QList<QPair<const char*, const char*>>& dsShownCounts() {
    // Built once on first use. Each pair holds the key looked up in the counts answer and the
    // label shown; the list order is the row order on the card.
    static const QList<QPair<const char*, const char*>> list = {
        {"medicines", "Products"},         {"categories", "Categories"},
        {"batches", "Stock batches"},      {"sales", "Sales"},
        {"quotations", "Quotations"},      {"purchases", "Purchases"},
        {"customers", "Customers"},        {"suppliers", "Suppliers"},
        {"payments", "Customer payments"}, {"supplier_payments", "Supplier payments"}};
    return list;
}

// Returns the card's inner column and passes the card out through the parameter, so a builder can
// keep the card in a member while it fills the column. Spacing is 12, and the counts card lowers
// it to 8.
QVBoxLayout* dsCardInside(QWidget** card) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    *card = new AppCard(inner);
    return col;
}

bool dsOnline() { return Session::instance().isOnlineMode(); }

}  // namespace

DataSyncScreen::DataSyncScreen(QWidget* parent) : PageFrame(QStringLiteral("Data & sync"), parent) {
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Pulling the page down from its top loads the counts again.
    new PullToRefresh(m_scroll, [this] { startDetached(loadCounts()); });
    outer->addWidget(m_scroll);

    // The build functions assign the members that sync() reads, so they all have to run before the
    // first sync() call below.
    QWidget* mode = buildModeCard();
    m_sendOnline =
        new KitButton(QStringLiteral("Send data online"), QStringLiteral("cloud_upload"), &filledButtonStyle);
    m_sendOnline->setObjectName(QStringLiteral("sendDataOnline"));
    m_sendOnline->setOnPressed([this] { startDetached(sendOnline()); });
    m_notice = new NoticeBox(
        QStringLiteral("Your shop is Online now. Send the records on this device to your online account."), Tone::info,
        {.title = QStringLiteral("Data not sent yet"),
         .icon = QStringLiteral("cloud_upload"),
         .action = m_sendOnline,
         .margin = QMargins(0, 12, 0, 0)});
    m_syncHead = new SectionHeader(QStringLiteral("Sync"));
    QWidget* syncCard = buildSyncCard();
    auto* countsHead = new SectionHeader(QStringLiteral("Records on this device"));
    countsHead->followLayout();
    QWidget* counts = buildCountsCard();
    m_backupHead = new SectionHeader(QStringLiteral("Backup file"));
    QWidget* backup = buildBackupCard();
    // The mode, notice and sync widgets form one column group and the counts and backup widgets
    // the other.
    m_columns = new DeskColumns({mode, m_notice, m_syncHead, syncCard}, {countsHead, counts, m_backupHead, backup});

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 24);
    col->addWidget(m_columns);
    col->addStretch(1);
    m_scroll->setWidget(new Constrained(content));

    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    connect(&SyncService::instance(), &SyncService::updated, this, [this] { sync(); });
    reloadOnData();
    sync();
    // Counts load after the first sync(), so the loading view is already showing because m_counts
    // is still empty.
    startDetached(loadCounts());
}

QWidget* DataSyncScreen::buildModeCard() {
    QWidget* card = nullptr;
    QVBoxLayout* col = dsCardInside(&card);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_modeBadge = new IconBadge(QStringLiteral("cloud_done"), Tone::ok, 44);
    row->addWidget(m_modeBadge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_modeTitle = new KitText(QString(), titleSmallStyle(16));
    m_modeText = new KitText(QString(), dsMuted());
    texts->addWidget(m_modeTitle);
    texts->addWidget(m_modeText);
    row->addLayout(texts, 1);
    col->addLayout(row);
    return card;
}

QWidget* DataSyncScreen::buildSyncCard() {
    QVBoxLayout* col = dsCardInside(&m_syncCard);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_syncBadge = new IconBadge(QStringLiteral("cloud_done"), Tone::ok, 44);
    row->addWidget(m_syncBadge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_short = new KitText(QString(), TextStyle{16, 700, 0, 0, &AppColors::ink});
    m_short->setTranslated(false);  // shown through syncShortShown
    m_line = new KitText(QString(), dsMuted(12.5));
    m_line->setTranslated(false);  // shown through syncLineShown
    texts->addWidget(m_short);
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
    col->addLayout(row);
    m_lastSync = new InfoRow(QStringLiteral("Last sync"), QString());
    m_waiting = new InfoRow(QStringLiteral("Changes waiting to send"), QString());
    col->addWidget(m_lastSync);
    col->addWidget(m_waiting);
    m_syncNow = new BusyButton(
        QStringLiteral("Sync now"), [this] { startDetached(syncNow()); }, false, QStringLiteral("sync"));
    m_syncNow->setObjectName(QStringLiteral("syncNow"));
    m_uploadAll = new BusyButton(
        QStringLiteral("Send all records again"), [this] { startDetached(uploadAll()); }, false,
        QStringLiteral("cloud_upload"));
    m_uploadAll->setButtonStyle(outlinedButtonStyle(this));
    m_uploadAll->setObjectName(QStringLiteral("uploadAll"));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_syncNow);
    actions->addWidget(m_uploadAll);
    actions->addStretch(1);
    col->addLayout(actions);
    return m_syncCard;
}

QWidget* DataSyncScreen::buildCountsCard() {
    QVBoxLayout* col = dsCardInside(&m_countsCard);
    col->setSpacing(8);
    m_countsLoading = new LoadingView;
    col->addWidget(m_countsLoading);
    for (const auto& entry : dsShownCounts()) {
        auto* line = new InfoRow(QString::fromLatin1(entry.second), QString());
        // The "table" property links the row to its key; sync() reads it back to find the row's
        // count.
        line->setProperty("table", QString::fromLatin1(entry.first));
        m_countRows.append(line);
        col->addWidget(line);
    }
    return m_countsCard;
}

QWidget* DataSyncScreen::buildBackupCard() {
    QVBoxLayout* col = dsCardInside(&m_backupCard);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new IconGlyph(QStringLiteral("save"), 22, &AppColors::teal700), 0, Qt::AlignTop);
    row->addWidget(new KitText(QStringLiteral("Save every record on this device in one file, in Documents. Copy it to "
                                              "a USB or Drive to keep it safe."),
                               dsMuted()),
                   1);
    col->addLayout(row);
    m_saveBackup = new BusyButton(
        QStringLiteral("Save backup file"), [this] { startDetached(saveBackup()); }, false, QStringLiteral("download"));
    m_saveBackup->setObjectName(QStringLiteral("saveBackup"));
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(m_saveBackup);
    saveRow->addStretch(1);
    col->addLayout(saveRow);
    m_pathLabel = new QLabel;
    m_pathLabel->setObjectName(QStringLiteral("backupPath"));
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pathLabel->setWordWrap(true);
    col->addWidget(m_pathLabel);
    m_openFolder = new KitButton(QStringLiteral("Open folder"), QStringLiteral("folder"), &outlinedButtonStyle);
    m_openFolder->setObjectName(QStringLiteral("openFolder"));
    // The button does nothing until a backup has been saved; it opens the folder holding the file,
    // given as a local-file URL.
    m_openFolder->setOnPressed([this] {
        if (!m_backupPath) return;
        const QString folder = QFileInfo(*m_backupPath).absolutePath();
        startDetached(openLink(this, QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)));
    });
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(m_openFolder);
    openRow->addStretch(1);
    col->addLayout(openRow);
    col->addWidget(
        new KitText(QStringLiteral("The web app can bring this file back in (Data and sync, Import)."), dsMuted(12)));
    return m_backupCard;
}

void DataSyncScreen::sync() {
    const Session& s = Session::instance();
    const SyncService& service = SyncService::instance();
    const bool isOnline = dsOnline();
    // While device data waits for upload, the notice is shown to owners and the whole sync section
    // is hidden.
    const bool waiting = deviceDataWaitingUpload();

    m_modeBadge->setIconName(isOnline ? QStringLiteral("cloud_done") : QStringLiteral("smartphone"));
    m_modeBadge->setTone(isOnline ? Tone::ok : Tone::neutral);
    m_modeTitle->setText(isOnline ? QStringLiteral("Online plan") : QStringLiteral("Offline plan"));
    m_modeText->setText(isOnline ? QStringLiteral("Records are saved on this device first, then sent to Kasro Online. "
                                                  "You can keep working without internet.")
                                 : QStringLiteral("Records are kept on this device only. Nothing is sent online."));

    m_notice->setVisible(waiting && s.isOwner());
    m_sendOnline->setEnabled(!m_uploading);

    const bool syncShown = isOnline && !waiting;
    m_syncHead->setVisible(syncShown);
    m_syncCard->setVisible(syncShown);
    m_syncBadge->setIconName(syncIcon());
    m_syncBadge->setTone(syncTone());
    m_short->setText(syncShortShown());
    m_line->setText(syncLineShown());
    m_lastSync->setValue(kasro::tr(Fmt::ago(service.lastSync())));
    m_waiting->setValue(QString::number(service.pending()));
    // The button also shows busy when the service is syncing for some other reason, not only
    // during this screen's own syncNow.
    m_syncNow->setBusy(m_syncing || service.state() == SyncState::Syncing);
    m_uploadAll->setVisible(s.isOwner());
    m_uploadAll->setBusy(m_uploading);
    m_uploadAll->setEnabled(!m_uploading);

    // The loading view only shows until the first answer arrives; later reloads keep the old
    // counts on screen.
    m_countsLoading->setVisible(!m_counts);
    for (InfoRow* line : m_countRows) {
        const std::string table = line->property("table").toString().toStdString();
        // A row shows only when the answer is an object that contains its key. Example: an answer
        // of {"sales": 12} leaves only the Sales row visible, with the value "12".
        const bool shown = m_counts && m_counts->is_object() && m_counts->contains(table);
        line->setVisible(shown);
        if (shown) line->setValue(Fmt::number(double(asInt((*m_counts)[table]))));
    }

    // The backup section follows isManager, while the upload button follows isOwner.
    const bool backup = s.isManager();
    m_backupHead->setVisible(backup);
    m_backupCard->setVisible(backup);
    m_saveBackup->setLabel(m_savingBackup ? QStringLiteral("Saving...") : QStringLiteral("Save backup file"));
    m_saveBackup->setBusy(m_savingBackup);
    m_saveBackup->setEnabled(!m_savingBackup);
    m_pathLabel->setVisible(m_backupPath.has_value());
    m_pathLabel->setText(m_backupPath.value_or(QString()));
    QPalette pal = m_pathLabel->palette();
    pal.setColor(QPalette::WindowText, AppColors::muted());
    m_pathLabel->setPalette(pal);
    m_pathLabel->setFont(uiFont(12));
    m_openFolder->setVisible(m_backupPath.has_value());
}

void DataSyncScreen::reload() { startDetached(loadCounts()); }

// Gives (label, shown value) pairs for visible count rows only, in card order.
QList<QPair<QString, QString>> DataSyncScreen::countLines() const {
    QList<QPair<QString, QString>> out;
    for (InfoRow* line : m_countRows)
        if (!line->isHidden()) out.append({line->labelText()->text(), line->valueText()->shownText()});
    return out;
}

QCoro::Task<> DataSyncScreen::loadCounts() {
    QPointer<DataSyncScreen> self(this);
    // Each call takes a new number. A reply whose number is no longer the latest is dropped: if
    // loads 1 and 2 overlap, load 1's answer is ignored even when it arrives last.
    const quint64 load = ++m_countsLoad;
    try {
        auto read = ApiClient::instance().get(QStringLiteral("/dashboard/counts"));
        Json counts = co_await std::move(read);
        // self is checked first, because reading m_countsLoad on a destroyed screen is invalid.
        if (!self || load != m_countsLoad) co_return;
        m_counts = std::move(counts);
        sync();
    } catch (...) {
        // Silent: the counts stay as they were until a later change or pull succeeds.
    }
}

QCoro::Task<> DataSyncScreen::syncNow() {
    QPointer<DataSyncScreen> self(this);
    // Setting the flag marks the button busy right away, before the service reports Syncing.
    m_syncing = true;
    sync();
    auto pass = syncNowWithToast(this);
    co_await std::move(pass);
    if (!self) co_return;
    m_syncing = false;
    sync();
}

QCoro::Task<> DataSyncScreen::uploadAll() {
    QPointer<DataSyncScreen> self(this);
    auto ask = confirmDialog(this, QStringLiteral("Send all records again?"),
                             QStringLiteral("Every record on this device is sent to Kasro Online and joined with the "
                                            "records already there. Nothing online is removed."),
                             QStringLiteral("Send"));
    const bool confirmed = co_await std::move(ask);
    // Cancelling the dialog leaves m_uploading unchanged, so no cleanup is needed.
    if (!self || !confirmed) co_return;
    m_uploading = true;
    sync();
    try {
        auto upload = SyncService::instance().uploadAll();
        co_await std::move(upload);
        if (self) showToast(this, QStringLiteral("All records were sent online."));
    } catch (const ApiException& e) {
        if (self) showToast(this, e.message, {.error = true});
    } catch (...) {
        if (self) showToast(this, ApiException::generalMessage(), {.error = true});
    }
    // Both the success path and the catch blocks reach this point, so the flag is cleared after
    // failures too.
    if (!self) co_return;
    m_uploading = false;
    sync();
}

QCoro::Task<> DataSyncScreen::sendOnline() {
    QPointer<DataSyncScreen> self(this);
    // sendOnline shares m_uploading with uploadAll, so while either one runs the other's button is
    // disabled.
    m_uploading = true;
    sync();
    auto send = sendDeviceDataOnline(this);
    co_await std::move(send);
    if (!self) co_return;
    m_uploading = false;
    sync();
}

QCoro::Task<> DataSyncScreen::saveBackup() {
    // A second press while a save is still running returns at once.
    if (m_savingBackup) co_return;
    QPointer<DataSyncScreen> self(this);
    m_savingBackup = true;
    sync();
    try {
        auto save = Backup::save(Session::instance().shopName(), Session::instance().shop());
        const QString path = co_await std::move(save);
        if (self) {
            // Keeping the path makes sync() show the path label and the Open folder button.
            m_backupPath = path;
            showToast(this, QStringLiteral("Backup file saved"));
        }
    } catch (const ApiException& e) {
        if (self)
            showToast(this,
                      kasro::tr(QStringLiteral("Could not save the backup file: {error}"), Json{{"error", e.message}}),
                      {.error = true});
    } catch (const std::exception& e) {
        if (self)
            showToast(this,
                      kasro::tr(QStringLiteral("Could not save the backup file: {error}"),
                                Json{{"error", QString::fromUtf8(e.what())}}),
                      {.error = true});
    }
    if (!self) co_return;
    m_savingBackup = false;
    sync();
}

}  // namespace kasro
