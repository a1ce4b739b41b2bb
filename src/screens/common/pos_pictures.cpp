#include "screens/common/pos_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <algorithm>

#include "core/detached_task.h"
#include "widgets/icon_store.h"
#include "widgets/item_icon.h"

namespace kasro {

void PosPictures::paint(QPainter& p, const QRectF& r, const Json& record, const QString& kind, Tone tone,
                        const Icon& fallback, bool round) {
    const ItemIconData data = ItemIcon::dataOf(record, kind, fallback, r.width(), tone);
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
    p.fillPath(clip, toneBg(tone));
    if (QSvgRenderer* svg = IconStore::isIcon(data.icon) ? icon(data.icon) : nullptr) {
        const double inner = 0.64 * r.width();
        svg->setAspectRatioMode(Qt::KeepAspectRatio);
        svg->render(&p, QRectF(r.center().x() - inner / 2, r.center().y() - inner / 2, inner, inner));
        return;
    }
    const QString initials = itemInitials(data.name);
    if (initials.isEmpty()) {
        paintIcon(p, r, fallback, r.width() * 0.52, toneFg(tone));
        return;
    }
    p.setFont(uiFont(r.width() * 0.36, 800));
    p.setPen(toneFg(tone));
    p.drawText(r, Qt::AlignCenter, initials);
}

const QImage* PosPictures::photo(const QString& url) {
    const auto found = m_photos.constFind(url);
    if (found != m_photos.cend()) return found->isNull() ? nullptr : &*found;
    if (const std::optional<QByteArray> bytes = PhotoStore::cached(url)) {
        m_photos.insert(url, decodePicture(*bytes, 128));
        return photo(url);
    }
    if (!m_asked.contains(url)) {
        m_asked.insert(url);
        startDetached(loadPhoto(url));
    }
    return nullptr;
}

QSvgRenderer* PosPictures::icon(const QString& name) {
    const auto found = m_icons.constFind(name);
    if (found != m_icons.cend()) return found->get();
    if (const std::optional<QString> svg = IconStore::cached(name)) {
        std::shared_ptr<QSvgRenderer> renderer;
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
    if (!self || !bytes) co_return;
    m_photos.insert(url, decodePicture(*bytes, 128));
    if (onLoaded) onLoaded();
}

QCoro::Task<> PosPictures::loadIcon(QString name) {
    QPointer<PosPictures> self(this);
    auto load = IconStore::load(name);
    const std::optional<QString> svg = co_await std::move(load);
    if (!self || !svg) co_return;
    if (onLoaded) onLoaded();
}

}  // namespace kasro
