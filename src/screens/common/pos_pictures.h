// The picture tile that painted rows share: the selling screen's products and the document cards' lines.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/tone.h"

class QPainter;
class QSvgRenderer;

namespace kasro {

// The picture tile of a product or category, painted as ItemIcon shows it: the shop's photo, else
// its icon, else its initials, else the fallback glyph, on the tone's tint. Photos and icons are
// loaded once each and kept; a finished load calls onLoaded so the rows repaint.
class PosPictures : public QObject {
    Q_OBJECT
public:
    explicit PosPictures(QObject* parent = nullptr) : QObject(parent) {}
    void paint(QPainter& p, const QRectF& r, const Json& record, const QString& kind, Tone tone, const Icon& fallback,
               bool round = false);
    std::function<void()> onLoaded;

private:
    const QImage* photo(const QString& url);
    QSvgRenderer* icon(const QString& name);
    QCoro::Task<> loadPhoto(QString url);
    QCoro::Task<> loadIcon(QString name);
    QHash<QString, QImage> m_photos;
    QHash<QString, std::shared_ptr<QSvgRenderer>> m_icons;
    QSet<QString> m_asked;
};

}  // namespace kasro
