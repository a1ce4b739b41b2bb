// The picture tile of a product or category (its photo, else its icon, else its initials, else a
// fallback glyph), the photo address of a record and the process-wide photo store.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/json.h"
#include "core/kit_timer.h"
#include "widgets/fonts.h"
#include "widgets/tone.h"

class QSvgRenderer;

namespace kasro {

inline const Icon kItemFallbackGlyph = QStringLiteral("shopping_bag");
inline const Icon kCategoryFallbackGlyph = QStringLiteral("sell");

// "<API base>/item-image/<shop>/<kind>/<uid>?v=<version>", or empty text when the version is not
// above 0, the uid is empty or no shop is signed in.
QString itemPhotoUrl(const QString& kind, const QString& uid, qint64 version);
// Up to two capital letters: the first characters of the first two words that start with a Latin
// or Arabic-block letter.
QString itemInitials(const QString& name);

class PhotoStore {
public:
    PhotoStore() = delete;
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

    static std::optional<QByteArray> cached(const QString& url);
    // Ends with the photo's bytes or none; one download per address at a time; never fails.
    static QCoro::Task<std::optional<QByteArray>> load(QString url);
    // The cache file of an address: "<photos folder>/<sha1 of the address>.img".
    static QString cacheFile(const QString& url);
    static bool _isBusy(const QString& url);
    // Removes every photo file and what is held in memory (the shop's data leaves the device).
    static void dropAll();
    // Forgets what is held in memory (tests: a fresh process).
    static void _reset();
};

// Decodes encoded picture bytes under the application's allocation limit, at the given width
// (height kept in proportion) when width is above 0.
QImage decodePicture(const QByteArray& bytes, int width = 0);

struct ItemIconData {
    QString photoUrl{};
    QString name{};
    QString icon{};
    Icon fallback = kItemFallbackGlyph;
    Tone tone = Tone::ok;
    double size = 38;
};

class ItemIcon : public QWidget {
    Q_OBJECT
public:
    enum class Look { Initials, Fallback, Svg, Photo };

    explicit ItemIcon(ItemIconData data, QWidget* parent = nullptr);
    // A fixed icon without a record.
    ItemIcon(const QString& icon, const Icon& fallback, Tone tone, double size, QWidget* parent = nullptr);
    ~ItemIcon() override;

    // What the tile of a record shows: uid (else medicine_uid), image_v, icon and name.
    static ItemIconData dataOf(const Json& record, const QString& kind = QStringLiteral("m"),
                               const Icon& fallback = kItemFallbackGlyph, double size = 38, Tone tone = Tone::ok);
    static ItemIcon* of(const Json& record, const QString& kind = QStringLiteral("m"),
                        const Icon& fallback = kItemFallbackGlyph, double size = 38, Tone tone = Tone::ok,
                        QWidget* parent = nullptr);

    // New values: a changed icon or photo address starts its load again.
    void setData(const ItemIconData& data);
    const ItemIconData& data() const { return m_data; }
    // Shows these encoded bytes as the photo instead of the address's (a form's pending picture).
    void setPendingPhoto(std::optional<QByteArray> bytes);
    void setCornerRadius(std::optional<double> radius);

    Look look() const;
    std::optional<QString> svg() const { return m_svg; }
    QString loadingName() const { return m_name; }
    int tries() const { return m_tries; }
    KitTimer* retryTimer() { return &m_retry; }
    int retryDelayMs() const { return m_retryMs; }
    std::optional<QByteArray> photoBytes() const { return m_photo; }
    QImage photoImage() const { return m_photoImage; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // One icon load; the retry timer runs it again.
    void _load();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _start();
    void _startPhoto();
    QCoro::Task<> _loadIcon(QString name);
    QCoro::Task<> _loadPhoto(QString url);
    void setSvg(std::optional<QString> svg);
    void setPhoto(std::optional<QByteArray> bytes);
    void decodePhoto();

    ItemIconData m_data;
    std::optional<QString> m_svg;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QString m_name;
    KitTimer m_retry;
    int m_retryMs = 0;
    int m_tries = 0;
    std::optional<QByteArray> m_photo;
    QString m_photoUrl;
    QImage m_photoImage;
    std::optional<QByteArray> m_pending;
    std::optional<double> m_radius;
};

}  // namespace kasro
