/*
 * Shows the shop's logo picture, or the brand mark when there is none, in a fixed square of the
 * given size. The logo text is either the value given at construction or, without one, the
 * session's "logo" setting. load turns that text into bytes through bytesOf, decodes them into
 * m_picture, and asks for a repaint. paintEvent then draws either the picture or the brand mark.
 */
#include "screens/settings/shop_logo.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "sync/session.h"
#include "widgets/item_icon.h"
#include "widgets/item_photo.h"

namespace kasro {

ShopLogo::ShopLogo(int size, std::optional<QString> logo, QWidget* parent)
    : QWidget(parent), m_size(size), m_logo(std::move(logo)) {
    setFixedSize(size, size);
    // Only a logo that follows the setting reloads on each session change; a given logo stays
    // fixed.
    if (!m_logo) connect(&Session::instance(), &Session::changed, this, [this] { load(); });
    load();
}

bool ShopLogo::present() { return !Session::instance().setting(QStringLiteral("logo")).isEmpty(); }

std::optional<QByteArray> ShopLogo::bytesOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    static QString lastText;
    static std::optional<QByteArray> lastBytes;
    // A single cache entry shared by every ShopLogo, so widgets showing the same text decode its
    // base64 only once.
    if (text == lastText) return lastBytes;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Everything up to the first comma is dropped, so a "data:image/png;base64," prefix and bare
    // base64 both work.
    const QString base64 = comma >= 0 ? text.mid(comma + 1) : text;
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    lastText = text;
    lastBytes = decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
    return lastBytes;
}

void ShopLogo::load() {
    const QString text = m_logo ? *m_logo : Session::instance().setting(QStringLiteral("logo"));
    const std::optional<QByteArray> bytes = bytesOf(text);
    // Only decoded pixels are used, under the decoder's allocation limit.
    m_picture = bytes ? decodePicture(*bytes) : QImage();
    // Rounding applies only when there are no bytes (empty or bad base64); bytes that fail to
    // decode as a picture show the brand mark unclipped.
    m_rounded = !bytes;
    update();
}

void ShopLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_picture.isNull()) {
        const QRectF box(0, 0, width(), height());
        if (m_rounded) {
            QPainterPath clip;
            // The corner radius scales with the size: at size 40 it is 8 pixels.
            clip.addRoundedRect(box, 0.2 * m_size, 0.2 * m_size);
            p.setClipPath(clip);
        }
        QSvgRenderer brand(QStringLiteral(":/assets/brand/logo.svg"));
        brand.render(&p, box);
        return;
    }
    // Fits inside while keeping proportions and centres the result: an 80×40 picture in a 40×40
    // box becomes 40×20, drawn at y 10.
    const QImage scaled = m_picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

}  // namespace kasro
