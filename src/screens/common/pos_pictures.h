// The picture tile that painted rows share: the selling screen's products, the document cards' lines
// and the product rows of the stock, catalogue and report lists.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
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
// loaded once each and kept, photos decoded off the UI thread; a finished load calls onLoaded and
// repaints the widgets that painted a tile while it was on its way.
class PosPictures : public QObject {
    Q_OBJECT
public:
    explicit PosPictures(QObject* parent = nullptr) : QObject(parent) {}
    void paint(QPainter& p, const QRectF& r, const Json& record, const QString& kind, Tone tone, const Icon& fallback,
               bool round = false);
    std::function<void()> onLoaded;
    // The one cache of the list pages' painted rows.
    static PosPictures& rows();
    // A product's tile in a painted list row, from the row's record: a row of another thing about a
    // product (a batch, a sold line) names it by medicine_uid.
    static void paintRow(QPainter& p, const QRectF& r, const Json& row, Tone tone = Tone::ok);

private:
    void loaded();
    QHash<QWidget*, QPointer<QWidget>> m_waiting;
    const QImage* photo(const QString& url);
    QSvgRenderer* icon(const QString& name);
    QCoro::Task<> loadPhoto(QString url);
    QCoro::Task<> loadIcon(QString name);
    QHash<QString, QImage> m_photos;
    QHash<QString, std::shared_ptr<QSvgRenderer>> m_icons;
    QSet<QString> m_asked;
};

}  // namespace kasro
