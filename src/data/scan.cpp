/*
 * Helpers turn scanner keystrokes into codes and look the codes up among products. `ScanBurst`
 * gathers fast keystrokes until Enter. `barcodeCandidates` and `findBarcode` then turn a code into
 * a product and its pack level, and `lookUpBarcode` first fetches the product list. `Beep` plays
 * the good or bad sound through the platform's short sounds, and does nothing where there are
 * none.
 */
#include "data/scan.h"

#include "core/records.h"
#include "data/api_client.h"
#include "data/repo_catalogue.h"
#include "platform/platform_registry.h"

// Outside the namespace, as Q_INIT_RESOURCE requires; the sounds live in the static core library.
static void initScanSoundResources() { Q_INIT_RESOURCE(scan); }

namespace kasro {

// With maxGap 60000, a key at 60000 after the last one still joins the burst, while a key at 60001
// clears what came before.
void ScanBurst::addChar(QChar ch, qint64 atUs) {
    // A pause of exactly maxGap still belongs to the burst.
    if (lastKeyAt && atUs - *lastKeyAt > maxGap) buffer.clear();
    buffer.append(ch);
    lastKeyAt = atUs;
}

std::optional<QString> ScanBurst::enter(qint64 atUs) {
    const std::optional<qint64> last = lastKeyAt;
    const QString code = buffer.trimmed();
    // The burst is reset before the tests, so every exit leaves it empty.
    reset();
    // The pause before Enter is held to the same gap. The length is counted after trimming, so "
    // 12 " gives "12", which is under 4 and gives none.
    if (!last || atUs - *last > maxGap || code.size() < minLength) return std::nullopt;
    return code;
}

void ScanBurst::reset() {
    buffer.clear();
    lastKeyAt.reset();
}

// This depends on the exact prefix that `unknownBarcode` writes, so both must change together.
bool ScanResult::unknown() const { return !ok && message.startsWith(QLatin1String("No product with barcode")); }

namespace {

QUrl soundUrl(const char* source) {
    // The resources are registered once, on the first URL asked for.
    static const bool ready = [] {
        initScanSoundResources();
        return true;
    }();
    (void)ready;
    return QUrl(QString::fromLatin1(source));
}

bool allDigits(const QString& s) {
    return !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QStringList barcodeCandidates(const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return {};
    QStringList candidates{c};
    // Twelve digits also try a leading "0", so "012345678905" tries "0012345678905" too. Thirteen
    // digits that start with "0" also try the code without it.
    if (allDigits(c) && c.size() == 12) candidates << QLatin1Char('0') + c;
    if (allDigits(c) && c.size() == 13 && c.startsWith(QLatin1Char('0'))) candidates << c.mid(1);
    return candidates;
}

std::optional<BarcodeMatch> barcodeMatchIn(const Json& product, const QString& candidate) {
    const std::optional<QString> kind = CatalogueRepo::barcodeLevel(product, candidate);
    if (!kind) return std::nullopt;
    const PackLevels levels = Fmt::levelsOf(product);
    for (const PackLevel& level : levels)
        if (level.kind() == *kind) return BarcodeMatch{product, level};
    // When no level has the matched kind, the product's last level is used.
    return BarcodeMatch{product, levels.constLast()};
}

std::optional<BarcodeMatch> findBarcode(const Json& products, const QString& code) {
    if (!products.is_array()) return std::nullopt;
    // Candidates form the outer loop, so the code as typed is tried against every product before
    // its twin is.
    for (const QString& candidate : barcodeCandidates(code))
        for (const Json& product : products)
            if (auto match = barcodeMatchIn(product, candidate)) return match;
    return std::nullopt;
}

QCoro::Task<std::optional<BarcodeMatch>> lookUpBarcode(QString code) {
    if (code.trimmed().isEmpty()) co_return std::nullopt;
    Json answer = co_await ApiClient::instance().get(QStringLiteral("/products"));
    // The list itself, or a page of it.
    const Json rows = answer.is_object() ? answer.value("rows", Json::array()) : answer;
    co_return findBarcode(rows, code);
}

ScanResult unknownBarcode(const QString& code) { return {false, QStringLiteral("No product with barcode ") + code}; }

QString addedText(const BarcodeMatch& match) {
    const QString name = match.product.is_object() ? asStr(match.product.value("name", Json())) : QString();
    return QStringLiteral("Added 1 ") + match.level.name() + QStringLiteral(": ") + name;
}

bool looksLikeBarcode(const QString& text) {
    const QString t = text.trimmed();
    // Any text of 4 or more characters with no space qualifies, so "Panadol" is treated as a
    // barcode.
    return t.size() >= 4 && !t.contains(QLatin1Char(' '));
}

QCoro::Task<> Beep::preload() {
    // The platform keeps each loaded sound for the process; asking twice costs nothing.
    static bool loaded = false;
    if (loaded) co_return;
    if (ShortSounds* sounds = PlatformRegistry::instance().shortSounds()) {
        try {
            sounds->preload(soundUrl(kOk));
            sounds->preload(soundUrl(kBad));
            // `loaded` is set only once both sounds load. Without platform sounds, or after a
            // throw, the next call tries again.
            loaded = true;
        } catch (...) {
        }
    }
    co_return;
}

void Beep::play(const char* source) {
    ShortSounds* sounds = PlatformRegistry::instance().shortSounds();
    if (!sounds) return;
    try {
        // Errors from the platform are swallowed, so a failed sound never stops the handling of a
        // scan.
        sounds->play(soundUrl(source));
    } catch (...) {
    }
}

void Beep::ok() { play(kOk); }
void Beep::bad() { play(kBad); }
void Beep::of(const ScanResult& result) { result.ok ? ok() : bad(); }

}  // namespace kasro
