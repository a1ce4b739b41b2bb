// Scanning helpers: the keyboard-wedge burst, the result of one scanned code, the barcode lookup
// over products a screen holds, and the good and bad scan sounds.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/fmt.h"
#include "core/json.h"

namespace kasro {

// Collects one scanner burst: characters typed at most maxGapUs apart, ended by Enter. Times are
// microseconds on the keyboard's own clock.
class ScanBurst {
public:
    explicit ScanBurst(qint64 maxGapUs = 60000, int minLength = 4) : maxGap(maxGapUs), minLength(minLength) {}

    void addChar(QChar ch, qint64 atUs);
    // Ends the burst; the trimmed code, or none when too short, too slow or empty. Always resets.
    std::optional<QString> enter(qint64 atUs);
    void reset();

    const QString& text() const { return buffer; }

    qint64 maxGap;
    int minLength;

private:
    QString buffer;
    std::optional<qint64> lastKeyAt;
};

// The outcome of handling one scanned code.
struct ScanResult {
    bool ok = false;
    QString message;

    // A failed lookup of an unknown code (as made by unknownBarcode).
    bool unknown() const;
};

struct BarcodeMatch {
    Json product;
    PackLevel level;
};

// The codes a scanned code may stand for, in the order tried: as typed, then its 12/13-digit twin.
QStringList barcodeCandidates(const QString& code);
// The product and level one candidate code names in one product; none when the product lacks it.
std::optional<BarcodeMatch> barcodeMatchIn(const Json& product, const QString& candidate);
// The product and level a code names, among products in the order given: the code as typed against
// every product first, then its 12/13-digit twin. None when nothing matches.
std::optional<BarcodeMatch> findBarcode(const Json& products, const QString& code);
// The same lookup over the shop's sellable products, read with GET "/products".
QCoro::Task<std::optional<BarcodeMatch>> lookUpBarcode(QString code);
ScanResult unknownBarcode(const QString& code);
// "Added 1 Strip: Tea".
QString addedText(const BarcodeMatch& match);
// Whether a text submitted in a search box should be handled as a barcode.
bool looksLikeBarcode(const QString& text);

// The scan sounds, through the platform's short sounds. Haptics: desktops have none.
class Beep {
public:
    static constexpr const char* kOk = "qrc:/sounds/beep_ok.wav";
    static constexpr const char* kBad = "qrc:/sounds/beep_bad.wav";

    // Loads both sounds once; every later call answers at once.
    static QCoro::Task<> preload();
    static void ok();
    static void bad();
    static void of(const ScanResult& result);

private:
    static void play(const char* source);
};

}  // namespace kasro
