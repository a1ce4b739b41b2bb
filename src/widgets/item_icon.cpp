/*
 * Shows a product or category tile and fetches the photos it draws. PhotoStore keeps downloaded
 * bytes in memory and in a folder of files named by the SHA-1 of each address. It lets concurrent
 * loads of one address share one promise. ItemIcon picks its look in order: photo, SVG icon,
 * initials, fallback glyph. It loads the icon through IconStore, with up to three timed retries,
 * and the photo through PhotoStore. Each load coroutine checks a QPointer and the still-current
 * name or address after awaiting, so answers for a destroyed widget or a replaced value are
 * dropped.
 */
#include "widgets/item_icon.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "core/records.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "widgets/icon_store.h"
#include "widgets/item_pictures.h"
#include "widgets/look.h"

namespace kasro {

namespace {

using PhotoResult = std::optional<QByteArray>;

// Pictures larger than this when decoded are refused rather than decoded (an image bomb).
constexpr int kAllocationLimitMb = 256;

// Process-wide photo cache: bytes by address, in-flight downloads by address, and the lazily
// resolved folder.
struct PhotoState {
    QHash<QString, QByteArray> mem;
    QHash<QString, QFuture<PhotoResult>> busy;
    std::optional<QString> folder;
};

PhotoState& photoState() {
    static PhotoState state;
    return state;
}

// Resolves the path once without creating it; fetchPhoto makes the folder only when it writes.
QString photosFolder() {
    auto& s = photoState();
    if (!s.folder) s.folder = itemPictureFolder(QStringLiteral("photos"));
    return *s.folder;
}

// Serves the disk copy when one exists, else downloads. A cache file that exists but cannot be
// read ends with none and does not fall back to the network.
QCoro::Task<PhotoResult> fetchPhoto(QString url) {
    const QString path = PhotoStore::cacheFile(url);
    if (QFile::exists(path)) {
        // Read off the UI thread: a list of many photos scrolls while their files are read.
        QFuture<PhotoResult> reading = QtConcurrent::run(
            [](QString file) -> PhotoResult {
                QFile in(file);
                if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
                return in.readAll();
            },
            path);
        const PhotoResult bytes = co_await std::move(reading);
        if (!bytes) co_return std::nullopt;
        photoState().mem.insert(url, *bytes);
        co_return bytes;
    }
    auto get = plainGet(QUrl(url), itemPictureSetup().photoTimeout, PhotoStore::kMaxBytes);
    const std::optional<PlainAnswer> got = co_await std::move(get);
    // Only a non-empty 200 body within kMaxBytes is kept and cached.
    if (!got || got->status != 200 || got->body.isEmpty() || got->body.size() > PhotoStore::kMaxBytes)
        co_return std::nullopt;
    photoState().mem.insert(url, got->body);
    if (QDir().mkpath(photosFolder())) {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(got->body);
            (void)out.commit();
        }
    }
    co_return got->body;
}

// Any exception from the fetch leaves `bytes` empty, so every waiter gets none rather than an
// error. Clearing `busy` before finishing means the next load either hits memory or starts a fresh
// download.
QCoro::Task<> runFetch(QString url, std::shared_ptr<QPromise<PhotoResult>> promise) {
    PhotoResult bytes;
    try {
        auto fetch = fetchPhoto(url);
        bytes = co_await std::move(fetch);
    } catch (...) {
    }
    photoState().busy.remove(url);
    promise->addResult(bytes);
    promise->finish();
}

}  // namespace

// For example, shop "s1", kind "m", uid "a b" and version 3 give
// "<base>/item-image/s1/m/a%20b?v=3". The base loses its trailing slashes, and each path segment
// is percent-encoded.
QString itemPhotoUrl(const QString& kind, const QString& uid, qint64 version) {
    const QString shop = itemPictureShopId();
    if (version <= 0 || uid.isEmpty() || shop.isEmpty()) return {};
    QString base = itemPictureSetup().photoBase;
    if (base.isEmpty()) base = ApiClient::instance().baseUrl();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    auto seg = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    return base + QStringLiteral("/item-image/") + seg(shop) + QLatin1Char('/') + seg(kind) + QLatin1Char('/') +
           seg(uid) + QStringLiteral("?v=") + QString::number(version);
}

// For example, "green tea leaves" → "GT" and "7up cola" → "C", since words starting with other
// characters are skipped.
QString itemInitials(const QString& name) {
    QString out;
    const QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QChar c = word.front();
        const ushort u = c.unicode();
        const bool latin = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        const bool arabic = u >= 0x0600 && u <= 0x06FF;
        if (!latin && !arabic) continue;
        out += c.toUpper();
        if (out.size() == 2) break;
    }
    return out;
}

// ---- PhotoStore

std::optional<QByteArray> PhotoStore::cached(const QString& url) {
    const auto it = photoState().mem.constFind(url);
    if (it == photoState().mem.constEnd()) return std::nullopt;
    return *it;
}

QString PhotoStore::cacheFile(const QString& url) {
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    // The hex SHA-1 gives a fixed 40-character name whatever characters the address contains.
    return QDir(photosFolder()).filePath(QString::fromLatin1(digest) + QStringLiteral(".img"));
}

QCoro::Task<std::optional<QByteArray>> PhotoStore::load(QString url) {
    auto& s = photoState();
    if (url.isEmpty()) co_return std::nullopt;
    if (auto hit = cached(url)) co_return hit;
    // `value` gives a default future when nothing is busy; the contains check then starts a fetch
    // whose task is not awaited here.
    QFuture<PhotoResult> future = s.busy.value(url);
    if (!s.busy.contains(url)) {
        auto promise = std::make_shared<QPromise<PhotoResult>>();
        promise->start();
        future = promise->future();
        s.busy.insert(url, future);
        runFetch(url, promise);
    }
    const PhotoResult bytes = co_await future;
    co_return bytes;
}

bool PhotoStore::_isBusy(const QString& url) { return photoState().busy.contains(url); }

void PhotoStore::dropAll() {
    photoState().mem.clear();
    // Deletes the folder on disk; the path stays resolved, and the next download's mkpath
    // recreates it.
    QDir(photosFolder()).removeRecursively();
}

void PhotoStore::_reset() {
    photoState().mem.clear();
    photoState().folder.reset();
}

QImage decodePicture(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes. Auto-transform applies the image's stored orientation.
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (width > 0 && full.isValid() && full.width() > 0) {
        // Height keeps the aspect ratio and is at least 1, e.g. 1200×800 at width 76 →
        // round(50.67) = 51. An unknown size decodes at full size.
        const int height = qMax(1, int(std::lround(double(full.height()) * width / full.width())));
        reader.setScaledSize(QSize(width, height));
    }
    return reader.read();
}

// ---- ItemIcon

ItemIcon::ItemIcon(ItemIconData data, QWidget* parent) : QWidget(parent), m_data(std::move(data)) {
    // The retry timer reruns the icon load for the current name.
    connect(&m_retry, &KitTimer::timeout, this, [this] { _load(); });
    setFixedSize(sizeHint());
    onThemeChanged(this, [this] { update(); });
    // Icon and photo loads start independently; whichever finishes decides the look through
    // look().
    _start();
    _startPhoto();
}

ItemIcon::ItemIcon(const QString& icon, const Icon& fallback, Tone tone, double size, QWidget* parent)
    : ItemIcon(ItemIconData{.icon = icon, .fallback = fallback, .tone = tone, .size = size}, parent) {}

ItemIcon::~ItemIcon() { m_retry.stop(); }

// Reads uid, else medicine_uid when uid is absent or null. A float image_v is truncated (3.9 → 3)
// and a string one is trimmed and parsed ("x" → 0). A version of 0 gives an empty photo address.
ItemIconData ItemIcon::dataOf(const Json& record, const QString& kind, const Icon& fallback, double size, Tone tone) {
    const Json r = asMap(record);
    QString uid;
    if (r.contains("uid") && !r["uid"].is_null())
        uid = textOf(r["uid"]);
    else if (r.contains("medicine_uid") && !r["medicine_uid"].is_null())
        uid = textOf(r["medicine_uid"]);
    qint64 version = 0;
    if (r.contains("image_v")) {
        const Json& v = r["image_v"];
        if (v.is_number()) {
            version = v.is_number_float() ? qint64(std::trunc(v.get<double>())) : v.get<qint64>();
        } else if (v.is_string()) {
            bool ok = false;
            version = v.get<QString>().trimmed().toLongLong(&ok);
            if (!ok) version = 0;
        }
    }
    return ItemIconData{.photoUrl = itemPhotoUrl(kind, uid, version),
                        .name = r.contains("name") ? textOf(r["name"]) : QString(),
                        .icon = r.contains("icon") && r["icon"].is_string() ? r["icon"].get<QString>() : QString(),
                        .fallback = fallback,
                        .tone = tone,
                        .size = size};
}

ItemIcon* ItemIcon::of(const Json& record, const QString& kind, const Icon& fallback, double size, Tone tone,
                       QWidget* parent) {
    return new ItemIcon(dataOf(record, kind, fallback, size, tone), parent);
}

void ItemIcon::setData(const ItemIconData& data) {
    // Differences are taken before m_data is overwritten. A size change alone re-decodes the photo
    // at the new pixel width.
    const bool iconChanged = data.icon != m_data.icon;
    const bool photoChanged = data.photoUrl != m_data.photoUrl;
    const bool sizeChanged = data.size != m_data.size;
    m_data = data;
    setFixedSize(sizeHint());
    if (iconChanged) _start();
    if (photoChanged)
        _startPhoto();
    else if (sizeChanged)
        decodePhoto();  // decoded at the new size
    update();
}

// Passing none returns to the loaded photo, because decodePhoto prefers pending bytes only while
// they are set.
void ItemIcon::setPendingPhoto(std::optional<QByteArray> bytes) {
    m_pending = std::move(bytes);
    decodePhoto();
    update();
}

void ItemIcon::setCornerRadius(std::optional<double> radius) {
    m_radius = radius;
    update();
}

QSize ItemIcon::sizeHint() const {
    // Rounds the size up, e.g. 38.5 → a 39×39 widget.
    const int edge = int(std::ceil(m_data.size));
    return {edge, edge};
}

// Restarts from scratch: retries stop, the try count resets, and an invalid icon name gives an
// empty m_name with no SVG.
void ItemIcon::_start() {
    m_retry.stop();
    m_tries = 0;
    m_name = IconStore::isIcon(m_data.icon) ? m_data.icon : QString();
    setSvg(m_name.isEmpty() ? std::nullopt : IconStore::cached(m_name));
    if (!m_name.isEmpty() && !m_svg) _load();
}

void ItemIcon::_load() {
    if (m_name.isEmpty()) return;
    _loadIcon(m_name);
}

QCoro::Task<> ItemIcon::_loadIcon(QString name) {
    QPointer<ItemIcon> self(this);
    auto load = IconStore::load(name);
    const std::optional<QString> svg = co_await std::move(load);
    // Drops the answer when the widget is gone or a newer icon name replaced this one.
    if (!self || m_name != name) co_return;
    if (svg) {
        setSvg(svg);
        update();
        co_return;
    }
    // After a failed load, retries up to three times with growing delays: a step of 500 ms gives
    // 500, 1000 and 1500 ms.
    if (m_tries < 3) {
        ++m_tries;
        m_retryMs = int(itemPictureSetup().iconRetryStep.count()) * m_tries;
        m_retry.start(m_retryMs);
    }
}

void ItemIcon::setSvg(std::optional<QString> svg) {
    m_svg = std::move(svg);
    m_renderer.reset();
    // m_svg is kept even when refused or unparsable. look() then still reports Svg, and paintEvent
    // draws the fallback glyph on the tone background.
    if (m_svg && isSafeSvg(*m_svg)) {
        auto renderer = std::make_unique<QSvgRenderer>(m_svg->toUtf8());
        if (renderer->isValid()) m_renderer = std::move(renderer);
    }
}

void ItemIcon::_startPhoto() {
    const QString url = m_data.photoUrl;
    // An unchanged address does nothing, so repeated setData calls do not restart the photo load.
    if (url == m_photoUrl) return;
    m_photoUrl = url;
    setPhoto(url.isEmpty() ? std::nullopt : PhotoStore::cached(url));
    if (!url.isEmpty() && !m_photo) _loadPhoto(url);
}

QCoro::Task<> ItemIcon::_loadPhoto(QString url) {
    QPointer<ItemIcon> self(this);
    auto load = PhotoStore::load(url);
    const std::optional<QByteArray> bytes = co_await std::move(load);
    // Ignores a failed load, a destroyed widget or an address that changed while awaiting.
    if (!self || !bytes || m_photoUrl != url) co_return;
    setPhoto(bytes);
    update();
}

void ItemIcon::setPhoto(std::optional<QByteArray> bytes) {
    m_photo = std::move(bytes);
    decodePhoto();
}

void ItemIcon::decodePhoto() {
    // Pending bytes win over the loaded photo.
    const std::optional<QByteArray>& bytes = m_pending ? m_pending : m_photo;
    if (!bytes) {
        m_photoImage = QImage();
        return;
    }
    // Decode width in device pixels, clamped to 16–512. For example, size 38 at ratio 2 → 76, and
    // size 300 at ratio 2 → 600 → 512.
    const int width = std::clamp(int(std::lround(m_data.size * devicePixelRatioF())), 16, 512);
    const QImage image = decodePicture(*bytes, width);
    // A picture that does not decode leaves the icon tile; a good one replaces the previous one.
    m_photoImage = image;
}

ItemIcon::Look ItemIcon::look() const {
    // Order of precedence: a decoded photo, then any SVG text, then initials of the name, then the
    // fallback glyph.
    if (!m_photoImage.isNull()) return Look::Photo;
    if (m_svg) return Look::Svg;
    return itemInitials(m_data.name).isEmpty() ? Look::Fallback : Look::Initials;
}

void ItemIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double size = m_data.size;
    const QRectF box(0, 0, size, size);
    // Corner radius defaults to 30 % of the edge, e.g. 11.4 for a 38 tile.
    const double radius = m_radius.value_or(0.3 * size);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);

    switch (look()) {
        case Look::Photo: {
            p.setClipPath(clip);
            const QSizeF img = m_photoImage.size();
            // Cover the square: crop the longer side around the centre.
            const double scale = std::max(size / img.width(), size / img.height());
            const QSizeF drawn(img.width() * scale, img.height() * scale);
            p.drawImage(QRectF((size - drawn.width()) / 2, (size - drawn.height()) / 2, drawn.width(), drawn.height()),
                        m_photoImage);
            return;
        }
        case Look::Svg: {
            p.fillPath(clip, toneBg(m_data.tone));
            // The icon art fills a centred square of 64 % of the tile and keeps its aspect ratio.
            const double inner = 0.64 * size;
            const QRectF art((size - inner) / 2, (size - inner) / 2, inner, inner);
            if (m_renderer) {
                m_renderer->setAspectRatioMode(Qt::KeepAspectRatio);
                m_renderer->render(&p, art);
            } else {
                paintIcon(p, art, m_data.fallback, inner, toneFg(m_data.tone));
            }
            return;
        }
        case Look::Initials: {
            p.fillPath(clip, toneBg(m_data.tone));
            p.setPen(toneFg(m_data.tone));
            p.setFont(uiFont(0.36 * size, 800));
            p.drawText(box, Qt::AlignCenter, itemInitials(m_data.name));
            return;
        }
        case Look::Fallback: {
            // Drawn as the kit's icon badge draws it.
            p.fillPath(clip, toneBg(m_data.tone));
            paintIcon(p, box, m_data.fallback, size * 0.52, toneFg(m_data.tone));
            return;
        }
    }
}

}  // namespace kasro
