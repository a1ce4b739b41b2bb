// Camera access: list the cameras, open one, show its live picture, take stills.
#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace kasro {

struct CameraDevice {
    QString id;
    QString name;
    bool isDefault = false;
    bool frontFacing = false;
};

// One opened camera. Destroying it releases the device.
class CameraSession {
public:
    virtual ~CameraSession() = default;
    // True once the camera delivers pictures; false when it failed (see errorText).
    virtual bool isActive() const = 0;
    virtual QString errorText() const = 0;
    // The live picture as a widget owned by `parent`; the same widget on every call.
    virtual QWidget* previewWidget(QWidget* parent) = 0;
    // The size of the preview pictures, or an empty size while the camera does not know it.
    virtual QSize previewSize() const = 0;
    // A still picture; a null image when the camera could not take one.
    virtual QCoro::Task<QImage> takePicture() = 0;
};

class Camera {
public:
    virtual ~Camera() = default;
    virtual QList<CameraDevice> cameras() = 0;
    // Opens the camera of the given id (an empty id picks the default one); null when there is none.
    virtual std::unique_ptr<CameraSession> open(const QString& id) = 0;
};

}  // namespace kasro
