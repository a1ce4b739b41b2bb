#include "screens/settings/shop_logo.h"

#include <QPainter>

#include "sync/session.h"

namespace kasro {

ShopLogo::ShopLogo(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setFixedSize(size, size);
    connect(&Session::instance(), &Session::changed, this, [this] { load(); });
    load();
}

bool ShopLogo::present() { return !Session::instance().setting(QStringLiteral("logo")).isEmpty(); }

void ShopLogo::load() {
    QString text = Session::instance().setting(QStringLiteral("logo"));
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (text.startsWith(QLatin1String("data:")) && comma > 0) text = text.mid(comma + 1);
    // Only decoded pixels are used: an unreadable setting draws nothing.
    m_picture = text.isEmpty() ? QImage() : QImage::fromData(QByteArray::fromBase64(text.toLatin1()));
    update();
}

void ShopLogo::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage scaled = m_picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

}  // namespace kasro
