/*
 * Keeps the point-of-sale bills: open bills, up to kMaxOpen with a current index, and held bills,
 * up to kMaxHeld with the newest first. The whole book is stored as one JSON text under the
 * "pos_bills" setting. Every change, whether to a bill or to the book, emits changed and restarts
 * a single-shot timer whose flush writes the book through the saver hook. Nothing is saved, and a
 * quote request is deferred, until load() has run restore and set m_loaded. A change of shop id
 * discards all bills, and none of these operations leaves the open list empty.
 */
#include "app_state/bill_book.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "data/parse_json.h"
#include "data/store.h"

namespace kasro {

BillBook::Hooks BillBook::storeHooks() {
    // A missing "pos_bills" key gives nullopt, which restore treats as an empty text.
    return Hooks{[]() -> QCoro::Task<std::optional<QString>> {
                     const Json all = co_await Repo::job(&Repo::getSettings);
                     if (!all.is_object() || !all.contains("pos_bills")) co_return std::nullopt;
                     co_return textOf(all["pos_bills"]);
                 },
                 [](QString text) -> QCoro::Task<> {
                     Json one = Json::object();
                     // Only the "pos_bills" key is written.
                     one["pos_bills"] = text;
                     co_await Repo::job(&Repo::saveSettings, one);
                 },
                 [] { return Session::instance().setting(QStringLiteral("shop_id")); }};
}

namespace bill_book {
BillBook* s_made = nullptr;
}  // namespace bill_book

BillBook& BillBook::instance() {
    // Lives for the process; the engine flushes it at shutdown.
    static BillBook* book = bill_book::s_made = new BillBook(storeHooks());
    return *book;
}

BillBook* BillBook::existing() { return bill_book::s_made; }

BillBook::BillBook(Hooks hooks) : m_hooks(std::move(hooks)) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    // Each save runs as a detached flush.
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { startDetached(flush()); });
    _attach(std::make_shared<CartModel>(std::nullopt, 1));
}

BillBook::~BillBook() {
    m_saveTimer.stop();
    // Only the connections are undone, because the bills are shared pointers that may outlive the
    // book.
    for (const Bill& b : m_open) disconnect(b.get(), nullptr, this, nullptr);
}

void BillBook::_attach(const Bill& bill, std::optional<int> at) {
    connect(bill.get(), &CartModel::changed, this, &BillBook::_onBillChanged);
    if (at)
        m_open.insert(*at, bill);
    else
        m_open.push_back(bill);
}

void BillBook::_detach(const Bill& bill) {
    disconnect(bill.get(), nullptr, this, nullptr);
    m_open.removeAll(bill);
}

void BillBook::_onBillChanged() {
    Q_EMIT changed();
    _scheduleSave();
}

void BillBook::_scheduleSave() {
    // Before load, changes start no save, so the fresh book cannot overwrite the stored one before
    // restore reads it.
    if (!m_loaded) return;
    // Restarting the timer means a burst of changes gives one save, kSaveDelayMs after the last
    // change.
    m_saveTimer.start();
}

qint64 BillBook::_freeNumber() const {
    // This finds the lowest positive number not used by an open bill: with open numbers 1, 2 and 4
    // it returns 3. Held bills are not counted, because they are renumbered on resume.
    for (qint64 n = 1;; ++n) {
        const bool taken = std::any_of(m_open.cbegin(), m_open.cend(), [n](const Bill& b) { return b->number() == n; });
        if (!taken) return n;
    }
}

int BillBook::_positionOf(const Bill& bill) const { return int(m_open.indexOf(bill)); }

Bill BillBook::open(bool quote) {
    // At the limit the result is null and nothing changes.
    if (m_open.size() >= kMaxOpen) return nullptr;
    auto bill = std::make_shared<CartModel>(std::nullopt, _freeNumber());
    if (quote) bill->setQuote(true);
    _attach(bill);
    m_index = int(m_open.size()) - 1;
    _onBillChanged();
    return bill;
}

void BillBook::_takeOut(const Bill& bill) {
    const int i = _positionOf(bill);
    _detach(bill);
    const int count = int(m_open.size());
    // With open [A,B,C]: removing A while C (index 2) is current gives index 1, so C stays
    // current. Removing the current C gives index 1, so B becomes current. Removing the current B
    // leaves index 1, so C becomes current.
    if (i < m_index || m_index >= count) m_index = std::max(0, std::min(m_index - 1, count - 1));
}

void BillBook::close(const Bill& bill) {
    if (!bill || _positionOf(bill) < 0) return;
    // The last open bill is never removed. It is reset to a blank bill numbered 1 instead.
    if (m_open.size() == 1) {
        bill->_setNumber(1);
        bill->clear();  // its notification reaches the book
        return;
    }
    _takeOut(bill);
    _onBillChanged();
}

void BillBook::select(int position) {
    if (position < 0 || position >= m_open.size() || position == m_index) return;
    m_index = position;
    _onBillChanged();
}

void BillBook::step(int by) {
    const int count = int(m_open.size());
    if (count < 2) return;
    // The step wraps both ways: with 3 bills, index 0 and a step of -1, the result is ((-1)%3+3)%3
    // = 2.
    select(((m_index + by) % count + count) % count);
}

bool BillBook::hold(const Bill& bill) {
    // A bill being saved stays where it is: the save closes it when it ends.
    if (!bill || _positionOf(bill) < 0 || bill->isEmpty() || bill->saving()) return false;
    _takeOut(bill);
    bill->_setHeldAt(Clock::now().toMSecsSinceEpoch());
    m_held.prepend(bill);
    while (m_held.size() > kMaxHeld) m_held.removeLast();
    if (m_open.isEmpty()) {
        _attach(std::make_shared<CartModel>(std::nullopt, 1));
        m_index = 0;
    }
    _onBillChanged();
    return true;
}

bool BillBook::resume(const Bill& bill) {
    if (!bill || !m_held.contains(bill)) return false;
    const Bill cur = current();
    // A blank current bill is replaced in place, so resuming works even when kMaxOpen bills are
    // open.
    const bool blank = cur && cur->isBlank();
    if (!blank && m_open.size() >= kMaxOpen) return false;
    m_held.removeAll(bill);
    bill->_setHeldAt(0);
    if (blank) {
        const int at = m_index;
        _detach(cur);
        // Renumbering happens after the blank bill is detached, so its number can be reused.
        bill->_setNumber(_freeNumber());
        _attach(bill, at);
        m_index = at;
    } else {
        bill->_setNumber(_freeNumber());
        _attach(bill);
        m_index = int(m_open.size()) - 1;
    }
    _onBillChanged();
    return true;
}

void BillBook::dropHeld(const Bill& bill) {
    if (!bill || !m_held.removeAll(bill)) return;
    _onBillChanged();
}

void BillBook::startQuoteIfAllowed() {
    // This acts on the process-wide book, not necessarily on this one.
    if (Session::instance().can(perm::quotationsAdd())) instance().startQuote();
}

void BillBook::startQuote() {
    if (!m_loaded) {
        m_pendingQuote = true;
        return;
    }
    const Bill cur = current();
    if (cur && cur->isBlank()) {
        cur->setQuote(true);
        return;
    }
    // When no new bill can be opened, an empty current bill becomes the quote. Otherwise nothing
    // happens.
    if (open(true)) return;
    if (cur && cur->isEmpty()) cur->setQuote(true);
}

QSet<QString> BillBook::busyTables(const Bill& bill) const {
    QSet<QString> out;
    auto take = [&](const QList<Bill>& list) {
        for (const Bill& b : list)
            if (b != bill && !b->table().isEmpty()) out.insert(b->room() + QLatin1Char('|') + b->table());
    };
    take(m_open);
    take(m_held);
    return out;
}

void BillBook::updateStock(const QMap<QString, double>& stock, const QMap<QString, QList<CartBatch>>& batches) {
    // The loop runs over a fixed copy even if m_open changes during the calls.
    const QList<Bill> copy = m_open;
    for (const Bill& b : copy) b->updateStock(stock, batches);
}

void BillBook::checkShop() {
    if (!m_loaded) return;
    const QString shop = m_hooks.shopReader ? m_hooks.shopReader() : QString();
    if (m_lastShop == shop) return;
    // The first reading only records the shop. Only a later change clears the book.
    const bool first = !m_lastShop.has_value();
    m_lastShop = shop;
    if (first) return;
    // The old shop's open and held bills are dropped without being saved.
    for (const Bill& b : QList<Bill>(m_open)) _detach(b);
    m_held.clear();
    _attach(std::make_shared<CartModel>(std::nullopt, 1));
    m_index = 0;
    _onBillChanged();
}

QCoro::Task<> BillBook::flush() {
    // Stopping the timer keeps a pending save from repeating this one.
    m_saveTimer.stop();
    if (!m_loaded || !m_hooks.saver) co_return;
    try {
        co_await m_hooks.saver(encode());
    } catch (...) {
        // The next change writes the whole book again.
    }
}

bool BillBook::flushAndWait(int timeoutMs) {
    // The flag is shared so the coroutine can still set it after a timeout. The QPointer keeps it
    // from quitting a loop that no longer exists.
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    [](BillBook* book, std::shared_ptr<bool> finished, QPointer<QEventLoop> waiting) -> QCoro::Task<> {
        co_await book->flush();
        *finished = true;
        if (waiting) waiting->quit();
    }(this, done, &loop);
    // A flush that finished at once needs no loop. On a timeout the result is false, although the
    // write may still finish later.
    if (!*done) {
        limit.start(timeoutMs);
        loop.exec();
    }
    return *done;
}

QString BillBook::encode() const {
    Json j = Json::object();
    j["shop"] = m_hooks.shopReader ? m_hooks.shopReader() : QString();
    j["index"] = m_index;
    Json open = Json::array();
    for (const Bill& b : m_open) open.push_back(b->toJson());
    j["bills"] = open;
    // The "held" key is left out when there are no held bills, and restore reads a missing key as
    // an empty list.
    if (!m_held.isEmpty()) {
        Json held = Json::array();
        for (const Bill& b : m_held) held.push_back(b->toJson());
        j["held"] = held;
    }
    return QString::fromUtf8(dumpJson(j));
}

void BillBook::restore(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    const Json parsed = parseJson(text.toUtf8());
    const Json stored = asMap(parsed.is_discarded() ? Json() : parsed);
    const QString shop = m_hooks.shopReader ? m_hooks.shopReader() : QString();
    // Bills stored under a different shop id are ignored.
    if (asStr(stored.value("shop", Json())) != shop) return;

    QList<Bill> held;
    for (const Json& entry : asList(stored.value("held", Json()))) {
        Bill b = CartModel::fromJson(entry);
        // Empty held bills are dropped, and no more than kMaxHeld are kept.
        if (!b->isEmpty() && held.size() < kMaxHeld) held.push_back(b);
    }
    if (!held.isEmpty()) m_held = held;

    QList<Bill> open;
    for (const Json& entry : asList(stored.value("bills", Json()))) open.push_back(CartModel::fromJson(entry));
    if (!open.isEmpty()) {
        // Bills filled in before the restore are kept and appended after the stored ones,
        // renumbered, while room remains. Blank bills are discarded.
        QList<Bill> filled;
        for (const Bill& b : m_open)
            if (!b->isBlank()) filled.push_back(b);
        for (const Bill& b : QList<Bill>(m_open)) _detach(b);
        for (const Bill& b : open.mid(0, kMaxOpen)) _attach(b);
        // The stored index is clamped to the restored list: an index of 7 with 3 bills becomes 2.
        m_index = int(std::clamp<qint64>(asInt(stored.value("index", Json())), 0, m_open.size() - 1));
        for (const Bill& b : filled) {
            if (m_open.size() >= kMaxOpen) break;
            b->_setNumber(_freeNumber());
            _attach(b);
            m_index = int(m_open.size()) - 1;
        }
    }
    // The signal is emitted only when something was restored.
    if (open.isEmpty() && held.isEmpty()) return;
    Q_EMIT changed();
}

QCoro::Task<> BillBook::_runLoad() {
    try {
        std::optional<QString> text;
        if (m_hooks.loader) text = co_await m_hooks.loader();
        restore(text.value_or(QString()));
    } catch (...) {
        // An unreadable book leaves the fresh one.
    }
    // This is set even after a failed read, so saving starts and the fresh book is written on the
    // next change.
    m_loaded = true;
    if (m_pendingQuote) {
        m_pendingQuote = false;
        startQuote();
    }
    Q_EMIT changed();
    Q_EMIT loadFinished();
}

QCoro::Task<> BillBook::load() {
    // The first caller performs the load. Later callers wait for loadFinished until m_loaded is
    // set.
    if (!m_loadStarted) {
        m_loadStarted = true;
        co_await _runLoad();
        co_return;
    }
    while (!m_loaded) co_await qCoro(this, &BillBook::loadFinished);
}

}  // namespace kasro
