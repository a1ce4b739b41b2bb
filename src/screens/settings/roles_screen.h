// The Roles & permissions page: which rights the shop grants its managers and cashiers. The grants
// live on the service ("/shop/permissions"); the last answer is kept on this device (setting
// "roles_matrix_json", with the id of the shop it came from) to show them read-only offline.
#pragma once

#include <QCheckBox>
#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QStackedLayout;
class QVBoxLayout;

namespace kasro {

class BusyButton;
class KitButton;
class KitText;
class NoticeBox;
class SectionHeader;
class SegButtons;
class _OnlineOnlyNotice;

class RolesScreen : public PageFrame {
    Q_OBJECT
public:
    // "manager" and "cashier" to the names each role holds.
    using RoleSets = QMap<QString, QSet<QString>>;

    explicit RolesScreen(QWidget* parent = nullptr);

    // GET "/shop/permissions"; the answer is kept on the device (not awaited). Without a connection
    // the kept copy of this shop, marked "_cached"; no copy, another shop's, or an unreadable one:
    // the failure stands.
    static QCoro::Task<Json> _load();
    // The device copy of this shop's last answer, marked "_cached"; none otherwise.
    static std::optional<Json> _storedCopy();
    // The role sets an answer gives (its "roles", else the older "perms" form).
    static RoleSets _rolesOf(const Json& answer);
    // The matrix rows of an answer: usable "modules" entries, else every area (name, label).
    static QList<std::pair<QString, QString>> _modulesOf(const Json& answer);
    // The extra-rights rows of an answer, the same way.
    static QList<std::pair<QString, QString>> _extrasOf(const Json& answer);

    // Ticks or unticks a name for the role on show (Open follows an action; unticking Open clears them).
    void _toggle(const QString& name, bool on);
    QCoro::Task<> _save();
    // Chooses the role on show.
    void showRole(const QString& role);
    // Leaves the page; while dirty it asks "Discard changes?" first.
    void leave();

    const std::optional<RoleSets>& sets() const { return m_sets; }
    QString roleOnShow() const { return m_role; }
    bool dirty() const { return m_dirty; }
    bool busy() const { return m_busy; }
    bool editable() const;
    AsyncView<Json>* view() const { return m_view; }
    NoticeBox* cachedNotice() const { return m_cached; }
    NoticeBox* managerNotice() const { return m_managerNotice; }
    KitButton* tryAgainButton() const { return m_tryAgain; }
    SegButtons* segments() const { return m_seg; }
    SectionHeader* canHeader() const { return m_canHeader; }
    QWidget* matrixCard() const { return m_matrixCard; }
    QWidget* saveBar() const { return m_saveBar; }
    BusyButton* saveButton() const { return m_save; }
    _OnlineOnlyNotice* onlineOnly() const { return m_onlineOnly; }
    // The matrix rows on show (area names, in order) and their labels.
    QStringList matrixAreas() const;
    QStringList matrixLabels() const;
    // The check box of a name ("sales", "sales.add", "sale.price"); null where the area lacks the action.
    QCheckBox* box(const QString& name) const;
    // The muted "-" cells of an area's row (actions it lacks).
    int dashesOf(const QString& area) const;
    QStringList extraNames() const;

protected:
    void retranslate() override;
    void sync() override;

private:
    void apply(const Json& answer);
    void buildMatrix(const QList<std::pair<QString, QString>>& rows);
    void buildExtras(const QList<std::pair<QString, QString>>& rows);
    QCoro::Task<> askLeave();

    QStackedLayout* m_stack;
    _OnlineOnlyNotice* m_onlineOnly;
    QWidget* m_online;
    AsyncView<Json>* m_view;
    NoticeBox* m_cached;
    KitButton* m_tryAgain;
    NoticeBox* m_managerNotice;
    SegButtons* m_seg;
    SectionHeader* m_canHeader;
    QWidget* m_matrixCard;
    QVBoxLayout* m_matrixRows;
    QWidget* m_extrasCard;
    QVBoxLayout* m_extrasRows;
    QWidget* m_saveBar;
    BusyButton* m_save;

    Json m_answer = Json::object();
    std::optional<RoleSets> m_sets;
    QString m_role = QStringLiteral("cashier");
    bool m_busy = false;
    bool m_dirty = false;
    bool m_asking = false;
    QList<std::pair<QString, QString>> m_matrixKey;
    QList<std::pair<QString, QString>> m_extrasKey;
    QMap<QString, QPointer<QCheckBox>> m_boxes;
    QMap<QString, int> m_dashes;
    QStringList m_extraNames;
};

}  // namespace kasro
