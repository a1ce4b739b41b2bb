/*
 * Paints a product or category tile from the best source it has, and caches the photos and icons
 * it loads. paint asks photo() and icon() for cached results. A miss starts one detached load per
 * key, tracked in m_asked, and records the painting widget in m_waiting. When a load finishes, it
 * stores its result and calls loaded(), which repaints those widgets and calls onLoaded. rows()
 * hands out one shared instance parented to the application.
 */
#include "screens/common/pos_pictures.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "core/detached_task.h"
#include "widgets/icon_store.h"
#include "widgets/item_icon.h"

namespace kasro {

void PosPictures::paint(QPainter& p, const QRectF& r, const Json& record, const QString& kind, Tone tone,
                        const Icon& fallback, bool round) {
    const ItemIconData data = ItemIcon::dataOf(record, kind, fallback, r.width(), tone);
    // What is drawn now may change when a load ends: remember the widget to repaint then.
    const auto waitFor = [&] {
        if (auto* widget = dynamic_cast<QWidget*>(p.device())) m_waiting.insert(widget, widget);
    };
    // Round gives a circle. Otherwise the corners take 30% of the width, so a 40 px tile gets 12
    // px corners.
    const double radius = round ? r.width() / 2 : r.width() * 0.3;
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    if (const QImage* image = data.photoUrl.isEmpty() ? nullptr : photo(data.photoUrl)) {
        p.save();
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Cover the square: crop the longer side around the centre.
        const double scale = std::max(r.width() / image->width(), r.height() / image->height());
        const QSizeF drawn(image->width() * scale, image->height() * scale);
        p.drawImage(QRectF(r.center().x() - drawn.width() / 2, r.center().y() - drawn.height() / 2, drawn.width(),
                           drawn.height()),
                    *image);
        p.restore();
        return;
    }
    // A widget waits only while the photo has no entry in m_photos. A photo that decoded to a null
    // image has an entry, so it falls through to the icon or initials without waiting.
    if (!data.photoUrl.isEmpty() && !m_photos.contains(data.photoUrl)) waitFor();
    p.fillPath(clip, toneBg(tone));
    if (IconStore::isIcon(data.icon) && !m_icons.contains(data.icon)) waitFor();
    if (QSvgRenderer* svg = IconStore::isIcon(data.icon) ? icon(data.icon) : nullptr) {
        // The icon fills 64% of the tile, centred: 25.6 px on a 40 px tile.
        const double inner = 0.64 * r.width();
        svg->setAspectRatioMode(Qt::KeepAspectRatio);
        svg->render(&p, QRectF(r.center().x() - inner / 2, r.center().y() - inner / 2, inner, inner));
        return;
    }
    const QString initials = itemInitials(data.name);
    // With no initials from the name, the fallback glyph is drawn at 52% of the tile in the tone's
    // foreground.
    if (initials.isEmpty()) {
        paintIcon(p, r, fallback, r.width() * 0.52, toneFg(tone));
        return;
    }
    p.setFont(uiFont(r.width() * 0.36, 800));
    p.setPen(toneFg(tone));
    p.drawText(r, Qt::AlignCenter, initials);
}

PosPictures& PosPictures::rows() {
    static QPointer<PosPictures> shared;
    // The QPointer lets a new instance be made if the shared one was ever deleted.
    if (!shared) shared = new PosPictures(qApp);
    return *shared;
}

void PosPictures::paintRow(QPainter& p, const QRectF& r, const Json& row, Tone tone) {
    // The product's picture is used only when medicine_uid is a non-empty string. The tile is then
    // built from a record with that uid plus the row's name, icon and image_v. Otherwise the row
    // is painted as its own record.
    const auto owner = row.find("medicine_uid");
    if (owner == row.end() || !owner->is_string() || owner->get_ref<const std::string&>().empty()) {
        rows().paint(p, r, row, QStringLiteral("m"), tone, kItemFallbackGlyph);
        return;
    }
    Json product = Json::object();
    product["uid"] = *owner;
    for (const char* key : {"name", "icon", "image_v"})
        if (const auto it = row.find(key); it != row.end()) product[key] = *it;
    rows().paint(p, r, product, QStringLiteral("m"), tone, kItemFallbackGlyph);
}

void PosPictures::loaded() {
    // m_waiting is emptied before the repaints, so tiles painted during these updates register
    // again for the next load.
    const QHash<QWidget*, QPointer<QWidget>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<QWidget>& widget : waiting)
        if (widget) widget->update();
    if (onLoaded) onLoaded();
}

const QImage* PosPictures::photo(const QString& url) {
    const auto found = m_photos.constFind(url);
    if (found != m_photos.cend()) {
        // The photo store forgot the address (the shop's pictures left the device): so do we.
        if (!PhotoStore::cached(url)) {
            m_photos.remove(url);
            m_asked.remove(url);
            // Both entries have just been removed, so this call takes the not-found path and asks
            // for the photo again.
            return photo(url);
        }
        return found->isNull() ? nullptr : &*found;
    }
    // Decoding happens off the UI thread, even for bytes already in memory: a list of pictures
    // scrolls without waiting on any of them. The tile shows its initials meanwhile.
    if (!m_asked.contains(url)) {
        m_asked.insert(url);
        startDetached(loadPhoto(url));
    }
    return nullptr;
}

// m_asked holds photo addresses and icon names in one set.
QSvgRenderer* PosPictures::icon(const QString& name) {
    const auto found = m_icons.constFind(name);
    if (found != m_icons.cend()) return found->get();
    if (const std::optional<QString> svg = IconStore::cached(name)) {
        std::shared_ptr<QSvgRenderer> renderer;
        // A renderer is built only from text that passes isSafeSvg and parses. Otherwise a null
        // entry is stored, so the check is not repeated and the tile falls back to initials.
        if (isSafeSvg(*svg)) {
            renderer = std::make_shared<QSvgRenderer>(svg->toUtf8());
            if (!renderer->isValid()) renderer.reset();
        }
        m_icons.insert(name, renderer);
        return renderer.get();
    }
    if (!m_asked.contains(name)) {
        m_asked.insert(name);
        startDetached(loadIcon(name));
    }
    return nullptr;
}

QCoro::Task<> PosPictures::loadPhoto(QString url) {
    QPointer<PosPictures> self(this);
    auto load = PhotoStore::load(url);
    const std::optional<QByteArray> bytes = co_await std::move(load);
    // A load that returns nothing stores nothing and leaves the key in m_asked, so it is not asked
    // for again.
    if (!self || !bytes) co_return;
    // A broken file decodes to a null image, kept as such: the tile keeps its initials.
    QFuture<QImage> decoding = QtConcurrent::run(&decodePicture, *bytes, 128);
    const QImage image = co_await std::move(decoding);
    if (!self) co_return;
    m_photos.insert(url, image);
    loaded();
}

QCoro::Task<> PosPictures::loadIcon(QString name) {
    QPointer<PosPictures> self(this);
    auto load = IconStore::load(name);
    const std::optional<QString> svg = co_await std::move(load);
    // Nothing is stored here: the loaded text is expected in IconStore's cache, and the repaint's
    // call to icon() builds the renderer from it.
    if (!self || !svg) co_return;
    loaded();
}

}  // namespace kasro
