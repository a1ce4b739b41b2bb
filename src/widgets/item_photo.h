// Item photos chosen by the user: shrinking a picture to a small JPEG data address, the "Picture"
// row of the product and category forms, and sending or removing the photo on the service.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"

namespace kasro {

class ItemIcon;
class KitButton;
class KitText;

constexpr qint64 kMaxPickedPhotoBytes = 15 * 1024 * 1024;

// "data:image/jpeg;base64,..." of the picture at most 240 px on its longer side, white under
// transparent parts; none when the bytes are not a picture that decodes. Pure: runs off the UI thread.
std::optional<QString> shrinkItemPhoto(const QByteArray& bytes);
// The JPEG bytes of a photo data address; empty when it is not one.
QByteArray photoDataBytes(const QString& dataAddress);
bool isPhotoData(const std::optional<QString>& photo);

// After the record was saved: none when all went well or nothing was to be done, else a warning
// for the user. Never fails.
QCoro::Task<std::optional<QString>> saveItemPhoto(QString kind, QString uid, std::optional<QString> photo);
// The new image version.
QCoro::Task<qint64> uploadItemPhoto(QString kind, QString uid, QString dataAddress);
QCoro::Task<> removeItemPhoto(QString kind, QString uid);

// The "Picture" row. The form keeps the pending change (none, "" to remove, a data address) and
// hands it back with setPhoto after onChanged.
class ItemPhotoField : public QWidget {
    Q_OBJECT
public:
    using Pending = std::optional<QString>;
    ItemPhotoField(Json record, QString kind, Pending photo, std::function<void(Pending)> onChanged,
                   QWidget* parent = nullptr);

    void setRecord(const Json& record);
    void setPhoto(const Pending& photo);
    Pending photo() const { return m_photo; }
    bool isBusy() const { return m_busy; }

    KitButton* uploadButton() const { return m_upload; }
    KitButton* removeButton() const { return m_remove; }
    KitText* noteText() const { return m_note; }
    ItemIcon* preview() const { return m_preview; }

    // "Upload image": pick, check, shrink, hand over.
    QCoro::Task<> _pick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    bool hasStoredPhoto() const;

    Json m_record;
    QString m_kind;
    Pending m_photo;
    std::function<void(Pending)> m_onChanged;
    bool m_busy = false;
    ItemIcon* m_preview;
    KitText* m_title;
    KitText* m_note;
    KitButton* m_upload;
    KitButton* m_remove;
};

}  // namespace kasro
