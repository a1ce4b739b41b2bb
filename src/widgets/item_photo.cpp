/*
 * Turns a picked picture into a small JPEG data address, sends or deletes it on the service, and
 * draws the form's "Picture" row. The form holds one pending value: none means no change, an empty
 * string means remove, and a data address means a new photo. The row hands each change out through
 * onChanged and redraws when setPhoto or setRecord hands it back. After the record is saved,
 * saveItemPhoto turns that pending value into an upload or a delete. Each upload or delete waits
 * for one sync pass first and starts another one afterwards.
 */
#include "widgets/item_photo.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "app_state/session.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "platform/platform_registry.h"
#include "widgets/feedback.h"
#include "widgets/item_icon.h"
#include "widgets/item_pictures.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {

constexpr int kPhotoEdge = 240;
constexpr qsizetype kPhotoTarget = 40000;
const QString kDataPrefix = QStringLiteral("data:image/jpeg;base64,");

// Encodes the image into memory rather than a file; an empty result means the encoder wrote
// nothing, which shrinkItemPhoto reports as no picture.
QByteArray jpegOf(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// Both parts are percent-encoded, so a uid of "x/y" becomes "/item-image/<kind>/x%2Fy" and cannot
// add a path level.
QString itemImagePath(const QString& kind, const QString& uid) {
    return QStringLiteral("/item-image/") + QString::fromLatin1(QUrl::toPercentEncoding(kind)) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(uid));
}

// Runs the configured pass if one is set and swallows anything it throws, so a failed sync never
// stops a photo upload or removal.
QCoro::Task<> syncPassQuietly() {
    const auto& pass = itemPictureSetup().syncPass;
    if (!pass) co_return;
    try {
        auto run = pass();
        co_await std::move(run);
    } catch (...) {
    }
}

// Starts a pass without waiting for it.
void startSyncPass() { syncPassQuietly(); }

}  // namespace

std::optional<QString> shrinkItemPhoto(const QByteArray& bytes) {
    QImage image = decodePicture(bytes);
    if (image.isNull()) return std::nullopt;
    // Only pictures larger than kPhotoEdge are scaled, keeping their aspect ratio. For example,
    // 1000x500 gives longer 1000, so w = round(1000*240/1000) = 240 and h = round(500*240/1000) =
    // 120. The clamp keeps a very thin picture at least 1 px wide.
    const int longer = std::max(image.width(), image.height());
    if (longer > kPhotoEdge) {
        const int w = std::clamp(int(std::lround(double(image.width()) * kPhotoEdge / longer)), 1, kPhotoEdge);
        const int h = std::clamp(int(std::lround(double(image.height()) * kPhotoEdge / longer)), 1, kPhotoEdge);
        // Qt's smooth scaling averages the source pixels under each target pixel when shrinking.
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no alpha, so the picture is painted onto an opaque white canvas first; transparent
    // areas come out white instead of undefined.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    // Quality steps 70, 60, 50, 40 while the JPEG exceeds kPhotoTarget bytes. That is at most four
    // encodings, and at 40 the result is kept even if still larger.
    int quality = 70;
    QByteArray jpeg = jpegOf(flat, quality);
    while (jpeg.size() > kPhotoTarget && quality > 40) {
        quality -= 10;
        jpeg = jpegOf(flat, quality);
    }
    if (jpeg.isEmpty()) return std::nullopt;
    return kDataPrefix + QString::fromLatin1(jpeg.toBase64());
}

QByteArray photoDataBytes(const QString& dataAddress) {
    // Everything after "base64," (7 characters, hence mark + 7) is decoded. Any string that does
    // not start with "data:" or lacks that marker gives empty bytes.
    const qsizetype mark = dataAddress.indexOf(QLatin1String("base64,"));
    if (!dataAddress.startsWith(QLatin1String("data:")) || mark < 0) return {};
    return QByteArray::fromBase64(dataAddress.mid(mark + 7).toLatin1());
}

// Distinguishes a new photo from the other pending states: none (no change) and "" (remove) both
// give false.
bool isPhotoData(const std::optional<QString>& photo) { return photo && photo->startsWith(QLatin1String("data:")); }

QCoro::Task<qint64> uploadItemPhoto(QString kind, QString uid, QString dataAddress) {
    // The PUT starts only after a sync pass finishes, and a second pass is started once the
    // service has answered, without being awaited.
    auto before = syncPassQuietly();
    co_await std::move(before);
    Json body = Json::object();
    body["data"] = dataAddress;
    auto put = ApiClient::instance().remotePut(itemImagePath(kind, uid), body);
    const Json answer = co_await std::move(put);
    // The service's "image_v" field is the new image version; asInt gives whatever the answer
    // holds there.
    const qint64 version = asInt(asMap(answer)["image_v"]);
    startSyncPass();
    co_return version;
}

QCoro::Task<> removeItemPhoto(QString kind, QString uid) {
    auto before = syncPassQuietly();
    co_await std::move(before);
    auto del = ApiClient::instance().remoteDelete(itemImagePath(kind, uid));
    co_await std::move(del);
    startSyncPass();
}

QCoro::Task<std::optional<QString>> saveItemPhoto(QString kind, QString uid, std::optional<QString> photo) {
    // Nothing to do when no change is pending or the record has no uid yet. Failures are turned
    // into a user message, so this task never throws.
    if (!photo || uid.isEmpty()) co_return std::nullopt;
    try {
        if (!photo->isEmpty()) {
            auto upload = uploadItemPhoto(kind, uid, *photo);
            (void)co_await std::move(upload);
        } else {
            auto remove = removeItemPhoto(kind, uid);
            co_await std::move(remove);
        }
    } catch (const ApiException& e) {
        // A network failure gets a fixed offline hint; other API errors show the service's own
        // message, and any other exception gets a generic warning.
        if (e.isNetwork())
            co_return QStringLiteral("Saved, but the picture needs the internet. Try Upload image again later.");
        co_return e.message;
    } catch (...) {
        co_return QStringLiteral("Saved, but the picture could not be sent. Try Upload image again later.");
    }
    co_return std::nullopt;
}

// ---- ItemPhotoField

ItemPhotoField::ItemPhotoField(Json record, QString kind, Pending photo, std::function<void(Pending)> onChanged,
                               QWidget* parent)
    : QWidget(parent),
      m_record(asMap(record)),
      m_kind(std::move(kind)),
      m_photo(std::move(photo)),
      m_onChanged(std::move(onChanged)) {
    // Left: a 48 px preview icon. Right: a title, a muted note and the two buttons stacked.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_preview = new ItemIcon(ItemIconData{.size = 48}, this);
    row->addWidget(m_preview, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new KitText(QStringLiteral("Picture"), TextStyle{13.5, 600});
    m_note = new KitText(QString(), TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_note->setFit(KitText::Fit::Elide);
    column->addWidget(m_title);
    column->addWidget(m_note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_upload = new KitButton(QStringLiteral("Upload image"), QStringLiteral("add_photo_alternate"),
                             &outlinedButtonStyle, this);
    m_remove = new KitButton(
        QStringLiteral("Remove image"), QStringLiteral("delete_outline"),
        [](const QWidget* context) {
            ButtonStyle style = textButtonStyle(context);
            style.foreground = &AppColors::danger;
            return style;
        },
        this);
    // With a stored photo, Remove asks for deletion (""). Otherwise it only drops a pending new
    // photo (none), since there is nothing on the service to delete.
    m_remove->setOnPressed([this] {
        if (!m_onChanged) return;
        m_onChanged(hasStoredPhoto() ? Pending(QString()) : Pending());
    });
    buttons->addWidget(m_upload);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);

    onThemeChanged(this, [this] { update(); });
    // Online mode and session changes alter which buttons work, so both trigger sync.
    connect(&Session::instance(), &Session::modeChanged, this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

void ItemPhotoField::setRecord(const Json& record) {
    m_record = asMap(record);
    sync();
}

void ItemPhotoField::setPhoto(const Pending& photo) {
    m_photo = photo;
    sync();
}

// A stored photo exists when the record's "image_v" is above 0.
bool ItemPhotoField::hasStoredPhoto() const { return asInt(m_record.value("image_v", Json())) > 0; }

// Recomputes every visible part from m_record, m_photo, m_busy and online mode. Every setter and
// session signal calls it.
void ItemPhotoField::sync() {
    const bool online = itemPictureOnline();
    m_note->setText(online ? QStringLiteral("Your own photo shows in place of the icon. It is made small, a few KB.")
                           : QStringLiteral("Pictures need an Online plan"));
    m_upload->setBusy(m_busy);
    if (online)
        m_upload->setOnPressed([this] { _pick(); });
    else
        m_upload->setOnPressed(nullptr);
    // Example: record image_v 3 and no pending change shows Remove. Pressing it sets "" and hides
    // Remove, since the pending value is neither a data address nor none.
    m_remove->setVisible(online && (isPhotoData(m_photo) || (!m_photo && hasStoredPhoto())));

    Json shown = m_record;
    // A pending removal shows the preview as if no image were stored, so the fallback glyph
    // appears before saving.
    if (m_photo && m_photo->isEmpty()) shown["image_v"] = 0;
    m_preview->setData(ItemIcon::dataOf(shown, m_kind, kItemFallbackGlyph, 48));
    m_preview->setPendingPhoto(isPhotoData(m_photo) ? std::optional<QByteArray>(photoDataBytes(*m_photo))
                                                    : std::nullopt);
    m_preview->setCornerRadius(isPhotoData(m_photo) ? std::optional<double>(14) : std::nullopt);
}

// m_busy blocks a second pick while one runs. The QPointer is checked after every co_await because
// the widget may be destroyed while the picker or the shrink is pending.
QCoro::Task<> ItemPhotoField::_pick() {
    if (m_busy) co_return;
    QPointer<ItemPhotoField> self(this);
    m_busy = true;
    sync();
    const QString invalid = QStringLiteral("Choose a PNG, JPG or WebP picture.");
    try {
        FilePicker* picker = PlatformRegistry::instance().filePicker();
        if (!picker) throw std::runtime_error("no file picker");
        auto pick = picker->pickPicture(window(), kasro::tr(QStringLiteral("Upload image")));
        const std::optional<QString> path = co_await std::move(pick);
        if (!self) co_return;
        if (path) {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
            if (file.size() > kMaxPickedPhotoBytes) {
                showToast(this, QStringLiteral("The image is too large. Please choose a smaller one."),
                          {.error = true});
            } else {
                // Reading one byte past the limit catches a file that holds more than its reported
                // size.
                const QByteArray bytes = file.read(kMaxPickedPhotoBytes + 1);
                if (bytes.size() > kMaxPickedPhotoBytes) {
                    showToast(this, QStringLiteral("The image is too large. Please choose a smaller one."),
                              {.error = true});
                } else {
                    // Decoding and re-encoding run on the Qt thread pool so the UI thread stays
                    // responsive.
                    QFuture<std::optional<QString>> shrink = QtConcurrent::run(&shrinkItemPhoto, bytes);
                    const std::optional<QString> data = co_await shrink;
                    if (!self) co_return;
                    if (!data)
                        showToast(this, invalid, {.error = true});
                    else if (m_onChanged)
                        m_onChanged(*data);
                }
            }
        }
    } catch (...) {
        // A missing picker, an unreadable file and any other exception all end in the same "choose
        // a picture" toast.
        if (!self) co_return;
        showToast(this, invalid, {.error = true});
    }
    // m_busy is reset only while the widget still exists, and sync then re-enables the upload
    // button.
    if (!self) co_return;
    m_busy = false;
    sync();
}

void ItemPhotoField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::line(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px border on pixel centres so antialiasing keeps it sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace kasro
