/*
 * Loads every JSON translation table from the compiled-in ":/i18n" resources once, on first use,
 * and merges them into one lookup in which the first file by name that holds a key keeps it. tr
 * uses that lookup for the Roman Urdu text when the app language is Urdu. parseTable builds each
 * table and reports its problems, and readTable and loaded fill the single read-only Loaded value
 * behind tables, loadProblems and urduOf. A separate recorder, switched by recordMisses, keeps
 * texts with no entry and ignores texts that tr itself returned.
 */
#include "core/tr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <set>

#include "core/json.h"
#include "core/lang.h"
#include "core/records.h"

// The tables live in a static library: its resources must be registered by hand.
static void initI18nResources() { Q_INIT_RESOURCE(i18n); }

namespace kasro::i18n {
namespace {

// Everything loaded gathers: the tables in load order, the first-wins lookup built from them, and
// each problem met on the way.
struct Loaded {
    std::vector<Table> tables;
    QHash<QString, QString> merged;  // earlier table wins
    QStringList problems;
};

}  // namespace

// A plain parse would silently keep only the last of two equal keys: the callback sees them all.
Table parseTable(const QString& name, const QByteArray& bytes, QStringList* problems) {
    Table table;
    table.name = name;
    QStringList found;
    std::set<std::string> seen;
    // Top-level keys arrive at depth 1, so a key seen a second time there is reported. Returning
    // true keeps every element, so the parse still yields the whole object.
    Json::parser_callback_t check = [&](int depth, nlohmann::detail::parse_event_t event, Json& parsed) {
        if (event == nlohmann::detail::parse_event_t::key && depth == 1) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!seen.insert(key).second) found << QStringLiteral("%1: \"%2\" occurs twice").arg(name, toQString(key));
        }
        return true;
    };
    // With exceptions off, malformed input gives a discarded value instead of throwing, and the
    // next check reports it.
    const Json doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), check, false);
    if (doc.is_discarded() || !doc.is_object()) {
        found << QStringLiteral("%1: not a JSON object").arg(name);
    } else {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!it.value().is_string()) {
                found << QStringLiteral("%1: \"%2\" has no text value").arg(name, toQString(it.key()));
                continue;
            }
            table.pairs.emplace_back(toQString(it.key()), textOf(it.value()));
        }
    }
    // A null problems pointer drops the messages but still returns the table.
    if (problems) *problems << found;
    return table;
}

namespace {

// An unreadable file adds a problem and no table, so tables can hold fewer entries than there are
// files.
void readTable(const QString& path, Loaded& out) {
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        out.problems << QStringLiteral("%1: cannot be read").arg(name);
        return;
    }
    Table table = parseTable(name, file.readAll(), &out.problems);
    // Only keys not yet merged are inserted, so the earlier file wins. If a.json and b.json both
    // hold "Save", the text from a.json is used.
    for (const auto& [key, value] : table.pairs)
        if (!out.merged.contains(key)) out.merged.insert(key, value);
    out.tables.push_back(std::move(table));
}

const Loaded& loaded() {
    // A function-local static is built exactly once, even when two threads ask at the same time.
    static const Loaded data = [] {
        initI18nResources();
        Loaded out;
        const QDir dir(QStringLiteral(":/i18n"));
        // Sorting by name fixes the load order, and with it which table wins a shared key.
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        if (files.isEmpty()) out.problems << QStringLiteral("no translation tables found");
        for (const QString& f : files) readTable(dir.filePath(f), out);
        return out;
    }();
    return data;
}

}  // namespace

const std::vector<Table>& tables() { return loaded().tables; }

const QStringList& loadProblems() { return loaded().problems; }

// A missing key gives a null QString, which isNull tells apart from an entry whose text is empty.
QString urduOf(const QString& text) {
    const auto& merged = loaded().merged;
    const auto it = merged.constFind(text);
    return it == merged.cend() ? QString() : it.value();
}

namespace {

// Shared by tr calls on every thread: on is read without the lock as a quick test, texts keeps
// misses in first-asked order, and seen stops repeats.
struct TrMissRecord {
    std::atomic<bool> on{false};
    QMutex lock;
    QStringList texts;
    QSet<QString> seen;
    QSet<QString> produced;  // what tr gave out while recording: handed back to it, it is no English
};

TrMissRecord& trMissRecord() {
    static TrMissRecord m;
    return m;
}

bool hasLetters(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

void noteIfMissing(const QString& text) {
    TrMissRecord& m = trMissRecord();
    // Cheap tests come before the lock. urduOf is asked whatever the language, so a text with any
    // entry, even one that translates it to itself, is never a miss; "12:30" has no letter and is
    // skipped.
    if (!m.on.load(std::memory_order_relaxed) || !hasLetters(text) || !urduOf(text).isNull()) return;
    const QMutexLocker hold(&m.lock);
    if (m.produced.contains(text) || m.seen.contains(text)) return;
    m.seen.insert(text);
    m.texts << text;
}

// Returns its argument unchanged, so it can wrap a return expression.
QString noteProduced(QString result) {
    TrMissRecord& m = trMissRecord();
    if (m.on.load(std::memory_order_relaxed)) {
        const QMutexLocker hold(&m.lock);
        m.produced.insert(result);
    }
    return result;
}

}  // namespace

// The lists are cleared under the lock before recording starts. Turning recording off keeps them
// for recordedMisses.
void recordMisses(bool on) {
    TrMissRecord& m = trMissRecord();
    const QMutexLocker hold(&m.lock);
    if (on) {
        m.texts.clear();
        m.seen.clear();
        m.produced.clear();
    }
    m.on.store(on);
}

QStringList recordedMisses() {
    TrMissRecord& m = trMissRecord();
    const QMutexLocker hold(&m.lock);
    return m.texts;
}

// Each {key} is replaced everywhere it occurs, key after key. A non-object args leaves the text as
// it is. With {"count":3}, "{count} items" becomes "3 items".
QString fill(QString text, const Json& args) {
    if (!args.is_object()) return text;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const QString holder = QLatin1Char('{') + toQString(it.key()) + QLatin1Char('}');
        text.replace(holder, textOf(it.value()));
    }
    return text;
}

}  // namespace kasro::i18n

namespace kasro {

QString tr(const QString& text) {
    // The miss is noted before the language test, so recording also works in English.
    i18n::noteIfMissing(text);
    if (Lang::instance().isUrdu()) {
        const QString urdu = i18n::urduOf(text);
        if (!urdu.isNull()) return i18n::noteProduced(urdu);
    }
    // An English result is the input itself and is not marked as produced.
    return text;
}

// The filled text is marked produced too, since the placeholders make it differ from the bare
// translation.
QString tr(const QString& text, const Json& args) { return i18n::noteProduced(i18n::fill(tr(text), args)); }

}  // namespace kasro
