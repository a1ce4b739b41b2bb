/*
 * Implements ShopLogo, which draws either a decoded logo image, scaled to fit and centred, or the
 * brand mark from the application resources. load() reads the logo text (the widget's own, or the
 * session's "logo" setting followed through Session::changed) and turns it into bytes with
 * bytesOf. It then clears the picture, reuses the process-wide last decoded image, or decodes on a
 * worker thread through decode(). A generation counter drops a decode that finishes after a newer
 * load, but the shared last-decoded cache is updated either way.
 */
#include "screens/common/shop_logo.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QtConcurrent>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "widgets/item_icon.h"
#include "widgets/item_photo.h"

namespace kasro {

namespace {

// The last decoded logo: the header, the drawer and the form's preview show the same one.
struct DecodedLogo {
    // The logo text the cached picture was decoded from; it is the lookup key.
    QString text;
    QImage picture;
};
DecodedLogo& lastDecoded() {
    // One instance for the whole process holding a single entry, so decoding a different logo
    // replaces it.
    static DecodedLogo one;
    return one;
}

}  // namespace

ShopLogo::ShopLogo(int size, std::optional<QString> logo, QWidget* parent)
    : QWidget(parent), m_size(size), m_logo(std::move(logo)) {
    setFixedSize(size, size);
    // Only a widget without its own text follows the session, so a preview given a fixed text is
    // not overwritten by the stored setting.
    if (!m_logo) connect(&Session::instance(), &Session::changed, this, [this] { load(); });
    load();
}

bool ShopLogo::present() { return !Session::instance().setting(QStringLiteral("logo")).isEmpty(); }

std::optional<QByteArray> ShopLogo::bytesOf(const QString& text) {
    // Empty text gives none and leaves the cache untouched.
    if (text.isEmpty()) return std::nullopt;
    static QString lastText;
    static std::optional<QByteArray> lastBytes;
    // Repeat calls with the same text, such as on every Session::changed, skip the Base64 decode.
    if (text == lastText) return lastBytes;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Example: "data:image/png;base64,<payload>" yields just <payload>, while a text with no comma
    // is taken whole.
    const QString base64 = comma >= 0 ? text.mid(comma + 1) : text;
    // Any invalid character aborts the decode and yields none rather than partial bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    lastText = text;
    lastBytes = decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
    return lastBytes;
}

void ShopLogo::setLogo(int size, std::optional<QString> logo) {
    m_size = size;
    setFixedSize(size, size);
    m_logo = std::move(logo);
    load();
}

void ShopLogo::load() {
    const QString text = m_logo ? *m_logo : Session::instance().setting(QStringLiteral("logo"));
    const std::optional<QByteArray> bytes = bytesOf(text);
    // Every load takes a new generation, which makes any decode still running stale.
    const int generation = ++m_generation;
    m_decoding = false;
    if (!bytes) {
        m_picture = QImage();
        // No bytes: the brand mark is drawn with rounded corners.
        m_rounded = true;
    } else if (lastDecoded().text == text) {
        m_picture = lastDecoded().picture;
        m_rounded = false;
    } else {
        // Decoding runs in the background; what is on screen stays until it is done.
        m_decoding = true;
        startDetached(decode(*bytes, text, generation));
    }
    update();
}

QCoro::Task<> ShopLogo::decode(QByteArray bytes, QString text, int generation) {
    QPointer<ShopLogo> self(this);
    // Only decoded pixels are used, under the decoder's allocation limit.
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return decodePicture(bytes); });
    QImage picture;
    try {
        picture = co_await decoding;
    } catch (...) {
        picture = QImage();
    }
    // The cache is filled even when this widget is gone or outdated, so any widget showing this
    // text later can reuse the result.
    lastDecoded() = {text, picture};
    if (!self || generation != m_generation) co_return;
    m_decoding = false;
    m_picture = picture;
    m_rounded = false;  // bytes that are no picture show the square brand mark
    update();
}

void ShopLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_picture.isNull()) {
        if (m_decoding) return;  // the first picture is on its way
        const QRectF box(0, 0, width(), height());
        if (m_rounded) {
            QPainterPath clip;
            // The corner radius is a fifth of the size, e.g. 8 px corners for a 40 px logo.
            clip.addRoundedRect(box, 0.2 * m_size, 0.2 * m_size);
            p.setClipPath(clip);
        }
        QSvgRenderer brand(QStringLiteral(":/assets/brand/logo.svg"));
        brand.render(&p, box);
        return;
    }
    // Example: a 200x100 image in a 48x48 widget scales to 48x24 and is drawn at (0, 12).
    const QImage scaled = m_picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

}  // namespace kasro
