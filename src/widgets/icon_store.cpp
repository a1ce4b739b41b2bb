/*
 * Turns icon names such as "mdi:rice" into SVG text and searches the public icon API for icons.
 * All state lives in one process-wide IconState. IconStore::load answers from memory, then the
 * bundled seed list, then the icons folder, then the missing set. Otherwise it queues the name in
 * `wanted` and starts the gather timer. When that timer fires, _send groups the wanted names into
 * batches per prefix and pumpBatches runs at most kMaxRunning of them at a time. Each batch ends
 * every name through completeIcon, which finishes the one shared promise that all loads of that
 * name await.
 */
#include "widgets/icon_store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>

#include "core/json.h"
#include "core/kit_timer.h"
#include "core/theme.h"
#include "widgets/item_pictures.h"

// Q_INIT_RESOURCE is called here, outside the kasro namespace, as the Qt macro requires.
static void initItemIconResources() { Q_INIT_RESOURCE(item_icons); }

namespace kasro {

namespace {

using SvgResult = std::optional<QString>;
using SvgPromise = std::shared_ptr<QPromise<SvgResult>>;

constexpr int kMaxIconName = 80;
// Upper bound on the summed length of one batch's names plus their comma separators, which keeps
// each request address short.
constexpr int kBatchChars = 380;
constexpr int kMaxRunning = 3;
constexpr int kBatchAttempts = 5;
constexpr int kSearchAttempts = 3;
// Limit on alias-to-parent links followed per name, so a cyclic alias chain still ends.
constexpr int kAliasHops = 5;
// Answers of the icon API are a few kB per icon; anything far larger is not one.
constexpr qint64 kMaxIconAnswer = 4 * 1024 * 1024;

struct IconBatch {
    QString prefix;
    QStringList names;
};

// Process-wide loader state shared by every load, batch and timer callback; only _reset clears it.
struct IconState {
    // SVG text of successfully loaded icons, keyed by full name; failures are never stored here.
    QHash<QString, QString> mem;
    // One pending promise per full name being loaded, so concurrent loads of one name share a
    // single future.
    QHash<QString, SvgPromise> waiting;
    // Names the API answered without an icon; later loads end with none at once instead of asking
    // again.
    QSet<QString> missing;
    QStringList wanted;  // in the order first wanted
    QList<IconBatch> queue;
    int running = 0;
    KitTimer* sendTimer = nullptr;
    std::optional<QHash<QString, QString>> seed;
    std::optional<QString> folder;  // resolved on first use; empty when it cannot be made
};

IconState& iconState() {
    static IconState state;
    return state;
}

const QRegularExpression& validName() {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*:[a-z0-9]+(-[a-z0-9]+)*$"));
    return re;
}

// Loads the bundled seed list once. `seed` is set before reading, so a missing file or a
// non-object document leaves an empty map that is not re-read until _reset. Non-string values are
// stored as their JSON text.
const QHash<QString, QString>& seedList() {
    auto& s = iconState();
    if (s.seed) return *s.seed;
    initItemIconResources();
    s.seed.emplace();
    QFile file(itemPictureSetup().seedAsset);
    if (!file.open(QIODevice::ReadOnly)) return *s.seed;
    const Json seed = parseOutsideJson(file.readAll());
    if (!seed.is_object()) return *s.seed;
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        const QString name = toQString(it.key());
        s.seed->insert(name, it.value().is_string() ? it.value().get<QString>() : toQString(it.value().dump()));
    }
    return *s.seed;
}

// The icons folder, made on first use; empty when it cannot be made.
QString iconsFolder() {
    auto& s = iconState();
    if (!s.folder) {
        const QString dir = itemPictureFolder(QStringLiteral("icons"));
        s.folder = QDir().mkpath(dir) ? dir : QString();
    }
    return *s.folder;
}

// Reads at most kMaxIconAnswer bytes and rejects any file whose text lacks "<svg", so a truncated
// or foreign file counts as not cached.
SvgResult diskLookup(const QString& name) {
    const QString folder = iconsFolder();
    if (folder.isEmpty()) return std::nullopt;
    QFile file(QDir(folder).filePath(IconStore::cacheFileName(name)));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.read(kMaxIconAnswer));
    if (!text.contains(QLatin1String("<svg"))) return std::nullopt;
    return text;
}

// Taking the promise out of `waiting` means a later load of the same name creates a fresh promise
// rather than reusing a finished one.
void completeIcon(const QString& name, const SvgResult& svg) {
    auto& s = iconState();
    if (svg) s.mem.insert(name, *svg);
    const SvgPromise promise = s.waiting.take(name);
    if (!promise) return;
    promise->addResult(svg);
    promise->finish();
}

// A number of an answer as written there; none when it is not a number.
std::optional<QString> numberText(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    // Dumping keeps the number as JSON writes it, e.g. 24 becomes "24" and 1.5 becomes "1.5",
    // ready for the viewBox.
    return toQString(it->dump());
}

// The width and height come from the icon, else from the answer's top level, else 16. The offsets
// left and top default to 0.
QString buildSvg(const Json& icon, const Json& answer) {
    const QString width =
        numberText(icon, "width").value_or(numberText(answer, "width").value_or(QStringLiteral("16")));
    const QString height =
        numberText(icon, "height").value_or(numberText(answer, "height").value_or(QStringLiteral("16")));
    const QString left = numberText(icon, "left").value_or(QStringLiteral("0"));
    const QString top = numberText(icon, "top").value_or(QStringLiteral("0"));
    QString body = icon["body"].get<QString>();
    const QColor primary = AppColors::teal700();
    // Replaces every currentColor in the body with the theme teal as lowercase #rrggbb, so the
    // icon draws in a fixed colour.
    body.replace(QLatin1String("currentColor"), primary.name(QColor::HexRgb).toLower());
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%1 %2 %3 %4\">")
               .arg(left, top, width, height) +
           body + QStringLiteral("</svg>");
}

// QSaveFile only replaces the target on commit, so an interrupted write never leaves a
// half-written SVG under the cache name.
void writeCache(const QString& folder, const QString& name, const QString& svg) {
    QSaveFile file(QDir(folder).filePath(IconStore::cacheFileName(name)));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(svg.toUtf8());
    (void)file.commit();
}

QCoro::Task<> runBatch(IconBatch batch) {
    const ItemPictureSetup& setup = itemPictureSetup();
    std::optional<Json> answer;
    // Retries until some attempt yields an answer, pausing batchPause × n before attempt n, e.g. a
    // pause of 1 s gives 1 s, 2 s, 3 s and 4 s.
    for (int n = 0; n < kBatchAttempts && !answer; ++n) {
        if (n > 0) {
            auto pause = pictureWait(setup.batchPause * n);
            co_await std::move(pause);
        }
        const QStringList hosts = itemPictureSetup().iconHosts;
        if (hosts.isEmpty()) break;
        // Rotates across the first three hosts; when fewer exist, the missing index falls back to
        // the first host. For example, with two hosts attempt 2 uses host 0.
        const QString host = hosts.value(n % 3, hosts.first());
        const QUrl url(host + QLatin1Char('/') + batch.prefix + QStringLiteral(".json?icons=") +
                       batch.names.join(QLatin1Char(',')));
        auto get = plainGet(url, setup.iconTimeout, kMaxIconAnswer);
        const std::optional<PlainAnswer> got = co_await std::move(get);
        if (!got) continue;
        // A 404 counts as a real but empty answer, so every name in the batch is later marked
        // missing and no further attempt is made.
        if (got->status == 404) {
            answer = Json::object();
        } else if (got->status == 200) {
            Json decoded = parseOutsideJson(got->body);
            // A 200 whose body is not a JSON object is treated like a failed attempt and retried.
            if (decoded.is_object()) answer = std::move(decoded);
        }
    }
    Json icons = Json::object();
    Json aliases = Json::object();
    QString folder;
    if (answer) {
        if (answer->contains("icons") && (*answer)["icons"].is_object()) icons = (*answer)["icons"];
        if (answer->contains("aliases") && (*answer)["aliases"].is_object()) aliases = (*answer)["aliases"];
        folder = iconsFolder();
    }
    // Every name is completed, even when all attempts failed, so no awaiting load is left hanging.
    for (const QString& name : batch.names) {
        const QString full = batch.prefix + QLatin1Char(':') + name;
        std::string current = toStd(name);
        // Follows alias parents while the current name is not itself an icon, e.g. "rice-bowl" →
        // "bowl-rice" if the aliases map it so.
        for (int hop = 0; hop < kAliasHops && !icons.contains(current) && aliases.contains(current) &&
                          aliases[current].is_object() && aliases[current].contains("parent");
             ++hop) {
            const Json& parent = aliases[current]["parent"];
            current = parent.is_string() ? parent.get<std::string>() : parent.dump();
        }
        SvgResult svg;
        if (icons.contains(current) && icons[current].is_object() && icons[current].contains("body") &&
            icons[current]["body"].is_string()) {
            // `*answer` is safe here because `icons` can only be non-empty when an answer arrived.
            svg = buildSvg(icons[current], *answer);
            if (!folder.isEmpty()) writeCache(folder, full, *svg);
        } else if (answer) {
            iconState().missing.insert(full);
        }
        completeIcon(full, svg);
    }
}

void pumpBatches();

// Wrapper that frees a running slot when its batch ends and immediately starts queued batches into
// it.
QCoro::Task<> runAndPump(IconBatch batch) {
    auto run = runBatch(std::move(batch));
    co_await std::move(run);
    --iconState().running;
    pumpBatches();
}

// Starts queued batches until kMaxRunning run. Each started task is not awaited here; its own
// completion decrements `running` and pumps again.
void pumpBatches() {
    auto& s = iconState();
    while (s.running < kMaxRunning && !s.queue.isEmpty()) {
        ++s.running;
        runAndPump(s.queue.takeFirst());
    }
}

// One search term against the hosts, in up to kSearchAttempts attempts. The style chooses the
// prefixes: "colour", "line", or both for any other value.
QCoro::Task<QStringList> searchSeries(QString term, QString style) {
    const ItemPictureSetup& setup = itemPictureSetup();
    QStringList prefixes;
    if (style == QLatin1String("colour"))
        prefixes = IconStore::colourSets();
    else if (style == QLatin1String("line"))
        prefixes = IconStore::lineSets();
    else
        prefixes = IconStore::colourSets() + IconStore::lineSets();
    QByteArray query = QUrl::toPercentEncoding(term);
    // toPercentEncoding turns spaces into %20; the API query uses "+", e.g. "brown rice" →
    // "brown+rice".
    query.replace("%20", "+");
    std::optional<PlainAnswer> ok;
    for (int n = 0; n < kSearchAttempts && !ok; ++n) {
        if (n > 0) {
            auto pause = pictureWait(setup.searchPause * n);
            co_await std::move(pause);
        }
        // Attempt n uses host n with no wrap-around; a missing host skips that attempt, though the
        // next attempt still pauses.
        const QString host = itemPictureSetup().iconHosts.value(n);
        if (host.isEmpty()) continue;
        const QByteArray address =
            host.toUtf8() + "/search?query=" + query + "&limit=64&prefixes=" + prefixes.join(QLatin1Char(',')).toUtf8();
        auto get = plainGet(QUrl::fromEncoded(address), setup.iconTimeout, kMaxIconAnswer);
        std::optional<PlainAnswer> got = co_await std::move(get);
        if (got && got->status == 200) ok = std::move(got);
    }
    // Only reaching no host with status 200 throws; an unparsable body yields an empty list
    // instead.
    if (!ok) throw IconSearchFailed();
    const Json answer = parseOutsideJson(ok->body);
    QStringList colour;
    QStringList line;
    if (answer.is_object() && answer.contains("icons") && answer["icons"].is_array()) {
        for (const Json& item : answer["icons"]) {
            const QString name = item.is_string() ? item.get<QString>() : toQString(item.dump());
            // Drops results that are not valid icon names and sorts the rest into colour and line
            // sets, keeping API order within each.
            if (!IconStore::isIcon(name)) continue;
            (IconStore::isColour(name) ? colour : line) << name;
        }
    }
    co_return colour + line;
}

}  // namespace

const QStringList& IconStore::colourSets() {
    static const QStringList sets{QStringLiteral("fluent-emoji-flat"), QStringLiteral("noto"),
                                  QStringLiteral("twemoji"), QStringLiteral("emojione"),
                                  QStringLiteral("streamline-emojis")};
    return sets;
}

const QStringList& IconStore::lineSets() {
    static const QStringList sets{QStringLiteral("mdi"), QStringLiteral("tabler"), QStringLiteral("ph"),
                                  QStringLiteral("lucide"), QStringLiteral("material-symbols")};
    return sets;
}

// Accepts only lowercase "prefix:name" with hyphen-joined parts and at most kMaxIconName
// characters, e.g. "mdi:rice-bowl" passes, while "MDI:rice" and "mdi:" fail.
bool IconStore::isIcon(const QString& value) {
    return !value.isEmpty() && value.size() <= kMaxIconName && validName().match(value).hasMatch();
}

// The prefix before the first colon must be a colour set: "noto:apple" is colour, "mdi:apple" is
// not, and ":apple" fails because the colon is at index 0.
bool IconStore::isColour(const QString& name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon > 0 && colourSets().contains(name.left(colon));
}

std::optional<QString> IconStore::cached(const QString& name) {
    const auto it = iconState().mem.constFind(name);
    if (it == iconState().mem.constEnd()) return std::nullopt;
    return *it;
}

QString IconStore::cacheFileName(const QString& name) {
    QString file = name;
    const qsizetype colon = file.indexOf(QLatin1Char(':'));
    // Only the first colon is replaced, e.g. "noto:red-apple" → "noto__red-apple.svg".
    if (colon >= 0) file.replace(colon, 1, QStringLiteral("__"));
    return file + QStringLiteral(".svg");
}

QCoro::Task<std::optional<QString>> IconStore::load(QString name) {
    auto& s = iconState();
    // An invalid name never starts a load; it can only be answered from memory.
    if (!isIcon(name)) co_return cached(name);
    if (auto hit = cached(name)) co_return hit;
    QFuture<SvgResult> future;
    if (const SvgPromise pending = s.waiting.value(name)) {
        future = pending->future();
    } else {
        auto promise = std::make_shared<QPromise<SvgResult>>();
        promise->start();
        future = promise->future();
        s.waiting.insert(name, promise);
        SvgResult local;
        const auto seeded = seedList().constFind(name);
        if (seeded != seedList().constEnd())
            local = *seeded;
        else
            local = diskLookup(name);
        // Seed and disk hits complete synchronously, so the await below returns at once. They are
        // also copied into memory by completeIcon.
        if (local) {
            completeIcon(name, local);
        } else if (s.missing.contains(name)) {
            completeIcon(name, std::nullopt);
        } else {
            if (!s.wanted.contains(name)) s.wanted << name;
            KitTimer* timer = _sendTimer();
            // The timer starts only when idle, so the gather window opens with the first wanted
            // name and later names do not push it back.
            if (!timer->isActive()) timer->start(int(itemPictureSetup().gather.count()));
        }
    }
    const SvgResult svg = co_await future;
    co_return svg;
}

KitTimer* IconStore::_sendTimer() {
    auto& s = iconState();
    if (!s.sendTimer) {
        s.sendTimer = new KitTimer;
        // The timer is its own connection context and is never deleted, so the connection lasts
        // for the process.
        QObject::connect(s.sendTimer, &KitTimer::timeout, s.sendTimer, [] { IconStore::_send(); });
    }
    return s.sendTimer;
}

// Groups names by prefix in order of first appearance, e.g. wanted
// ["mdi:rice","noto:apple","mdi:milk"] gives batches mdi [rice, milk] then noto [apple].
void IconStore::_send() {
    auto& s = iconState();
    if (s.sendTimer) s.sendTimer->stop();
    QStringList prefixes;
    QHash<QString, QStringList> byPrefix;
    for (const QString& name : std::as_const(s.wanted)) {
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        const QString prefix = name.left(colon);
        if (!byPrefix.contains(prefix)) prefixes << prefix;
        byPrefix[prefix] << name.mid(colon + 1);
    }
    s.wanted.clear();
    for (const QString& prefix : std::as_const(prefixes)) {
        QStringList current;
        int length = 0;
        for (const QString& name : std::as_const(byPrefix[prefix])) {
            // Length counts each name plus one separator. A batch is flushed before a name that
            // would push it past kBatchChars, while a lone oversized name still forms its own
            // batch.
            if (!current.isEmpty() && length + name.size() > kBatchChars) {
                s.queue.append({prefix, current});
                current.clear();
                length = 0;
            }
            current << name;
            length += int(name.size()) + 1;
        }
        if (!current.isEmpty()) s.queue.append({prefix, current});
    }
    pumpBatches();
}

int IconStore::_running() { return iconState().running; }
int IconStore::_queued() { return int(iconState().queue.size()); }
bool IconStore::_isMissing(const QString& name) { return iconState().missing.contains(name); }

// Stops the timer and clears the caches, queue and lazy seed and folder values.
void IconStore::_reset() {
    auto& s = iconState();
    if (s.sendTimer) s.sendTimer->stop();
    s.mem.clear();
    s.missing.clear();
    s.wanted.clear();
    s.queue.clear();
    s.seed.reset();
    s.folder.reset();
    // Pending loads end with none, so no awaiting caller is left hanging.
    const auto waiting = s.waiting;
    s.waiting.clear();
    for (const SvgPromise& promise : waiting) {
        promise->addResult(std::nullopt);
        promise->finish();
    }
}

// For example, "Brown Basmati Rice" gives ["brown basmati rice", "rice", "basmati", "brown"]. A
// trimmed text under 2 characters gives no terms.
QStringList IconStore::termsOf(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.size() < 2) return {};
    QStringList terms{t};
    const QStringList words = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto it = words.crbegin(); it != words.crend(); ++it)
        if (it->size() >= 3 && !terms.contains(*it)) terms << *it;
    return terms;
}

// Returns the first non-empty result across the terms. An IconSearchFailed from any term
// propagates and skips the remaining terms.
QCoro::Task<QStringList> IconStore::search(QString text, QString style) {
    const QStringList terms = termsOf(text);
    for (const QString& term : terms) {
        auto series = searchSeries(term, style);
        QStringList found = co_await std::move(series);
        if (!found.isEmpty()) co_return found;
    }
    co_return QStringList();
}

// Strips quantities, units and filler words, then non-letters, e.g. "Basmati Rice 5kg" → "basmati
// rice" and "Milk 1.5 L" → "milk".
QString IconStore::queryOf(const QString& name) {
    static const QRegularExpression noise(
        QStringLiteral("\\b(\\d+(\\.\\d+)?\\s?(kg|g|gm|mg|ml|l|ltr|litre|pcs|pc|pack|box|x)?|kg|gm|mg|ml|ltr|pcs|"
                       "pack|box|of|the|and)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notLetter(QStringLiteral("[^a-zA-Z\\s]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = name;
    text.replace(noise, QStringLiteral(" "));
    text.replace(notLetter, QStringLiteral(" "));
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed().toLower();
}

// Gives the first hit of an all-styles search, or empty text when the query is empty, nothing is
// found or the search throws.
QCoro::Task<QString> IconStore::suggest(QString name) {
    const QString query = queryOf(name);
    if (query.isEmpty()) co_return QString();
    try {
        auto find = search(query, QStringLiteral("all"));
        const QStringList found = co_await std::move(find);
        co_return found.value(0);
    } catch (...) {
        co_return QString();
    }
}

// A single case-insensitive pattern refuses the listed constructs. href, src and url() are allowed
// only when they point inside the document with "#", e.g. href="#a" passes and href="http:…"
// fails.
bool isSafeSvg(const QString& svg) {
    static const QRegularExpression refused(
        QStringLiteral("<\\s*(script|image|foreignObject)\\b|<!ENTITY|<!DOCTYPE|\\bon[a-z]+\\s*=|"
                       "(href|src)\\s*=\\s*[\"'](?!#)|url\\(\\s*[\"']?(?!#)"),
        QRegularExpression::CaseInsensitiveOption);
    return svg.contains(QLatin1String("<svg")) && !refused.match(svg).hasMatch();
}

}  // namespace kasro
