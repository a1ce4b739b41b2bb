// The one book of bills behind the selling screens: up to ten open bills with the current one, up to
// thirty held bills, their numbers, the start of a quotation, and the stored copy in the setting
// "pos_bills", written 400 ms after the last change.
//
// It lives in src/sync: its store hooks read the session's shop id.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app_state/cart_model.h"
#include "core/json.h"

namespace kasro {

using Bill = std::shared_ptr<CartModel>;

class BillBook : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QCoro::Task<std::optional<QString>>()> loader;  // the stored book, none when absent
        std::function<QCoro::Task<>(QString)> saver;                  // stores the book
        std::function<QString()> shopReader;                          // the signed-in shop's id
    };

    static constexpr int kMaxOpen = 10;
    static constexpr int kMaxHeld = 30;
    static constexpr int kSaveDelayMs = 400;

    // The process's book, over the settings table and the session's shop id.
    static BillBook& instance();
    // The hooks of the process's book: the setting "pos_bills" of the store, the session's "shop_id".
    static Hooks storeHooks();
    // The process's book when it has been made, else none (shutdown must not make one).
    static BillBook* existing();
    // Starts a quotation on the process's book when the signed-in user may add quotations (the
    // selling tab then opens on it).
    static void startQuoteIfAllowed();
    // A book over the given hooks (tests).
    explicit BillBook(Hooks hooks);
    ~BillBook() override;

    QList<Bill> bills() const { return m_open; }
    QList<Bill> held() const { return m_held; }
    int index() const { return m_index; }
    Bill current() const { return m_open.value(m_index); }
    bool loaded() const { return m_loaded; }

    // The catalogue's add-on products, set by the selling screen.
    Json addons = Json::array();

    QCoro::Task<> load();
    Bill open(bool quote = false);
    void close(const Bill& bill);
    void select(int position);
    void step(int by);
    bool hold(const Bill& bill);
    bool resume(const Bill& bill);
    void dropHeld(const Bill& bill);
    void startQuote();
    QSet<QString> busyTables(const Bill& bill) const;
    void updateStock(const QMap<QString, double>& stock, const QMap<QString, QList<CartBatch>>& batches);
    void checkShop();
    QCoro::Task<> flush();
    // Writes the book now and waits for the write on a local event loop, at most timeoutMs: for the
    // application's shutdown, while the database worker still runs. True when the write ended.
    bool flushAndWait(int timeoutMs = 5000);
    QString encode() const;
    void restore(const QString& text);

    // The pending save (tests drive it).
    QTimer& _saveTimer() { return m_saveTimer; }
    // A quotation asked for before the book was read (tests of one page leave it for the next).
    void _dropPendingQuote() { m_pendingQuote = false; }

Q_SIGNALS:
    void changed();
    void loadFinished();

private:
    void _attach(const Bill& bill, std::optional<int> at = std::nullopt);
    void _detach(const Bill& bill);
    void _onBillChanged();
    void _scheduleSave();
    qint64 _freeNumber() const;
    int _positionOf(const Bill& bill) const;
    // Takes a bill out of the open list and moves the current position as the book's rule says.
    void _takeOut(const Bill& bill);
    QCoro::Task<> _runLoad();

    Hooks m_hooks;
    QList<Bill> m_open;
    QList<Bill> m_held;
    int m_index = 0;
    bool m_loaded = false;
    bool m_loadStarted = false;
    bool m_pendingQuote = false;
    std::optional<QString> m_lastShop;
    QTimer m_saveTimer;
};

}  // namespace kasro
