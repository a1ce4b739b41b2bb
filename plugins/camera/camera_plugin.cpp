// Cameras through Qt Multimedia: the list of video inputs, an opened camera with its live
// picture in a video widget, and still pictures.
#include <QCamera>
#include <QCameraDevice>
#include <QCoro/QCoroFuture>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVideoWidget>
#include <memory>
#include <vector>

#include "platform/plugin_entry_points.h"

namespace kasro {
namespace {

// A still that has not arrived by then is given up, so that a stuck camera never blocks a screen.
constexpr int kStillTimeoutMs = 10000;

class QtCameraSession final : public CameraSession {
public:
    // m_owner is declared before m_camera, so it already exists when the initializer parents the
    // camera to it. The camera, the capture and every waiter die with m_owner. The camera starts
    // at once.
    explicit QtCameraSession(const QCameraDevice& device) : m_camera(new QCamera(device, &m_owner)) {
        m_capture = new QImageCapture(&m_owner);
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        m_camera->start();
    }

    ~QtCameraSession() override {
        // Anyone still waiting for a still gets an empty picture.
        for (const auto& pending : m_pending) settle(pending, QImage());
        // The video output is detached before the preview widget is deleted. The QPointer is null
        // if the widget's parent already destroyed it, and then there is nothing to delete.
        m_session.setVideoOutput(nullptr);
        if (m_preview) delete m_preview.data();
        m_camera->stop();
    }

    // A camera that is running but reports an error counts as inactive.
    bool isActive() const override { return m_camera->isActive() && m_camera->error() == QCamera::NoError; }

    QString errorText() const override {
        return m_camera->error() == QCamera::NoError ? QString() : m_camera->errorString();
    }

    QWidget* previewWidget(QWidget* parent) override {
        // The widget is made once, with the first parent given. Later calls return it and ignore
        // their parent, unless the widget has been destroyed, in which case a new one is made.
        if (!m_preview) {
            auto* widget = new QVideoWidget(parent);
            // The picture fills the whole widget and is cropped rather than letterboxed.
            widget->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
            m_session.setVideoOutput(widget);
            m_preview = widget;
        }
        return m_preview;
    }

    QSize previewSize() const override { return m_camera->cameraFormat().resolution(); }

    QCoro::Task<QImage> takePicture() override {
        auto promise = std::make_shared<QPromise<QImage>>();
        promise->start();
        QFuture<QImage> future = promise->future();
        // When capture is not ready, the future is settled empty right away and returned without
        // starting a capture.
        if (!m_capture->isReadyForCapture()) {
            settle(promise, QImage());
            co_return co_await future;
        }
        m_pending.push_back(promise);
        const int id = m_capture->capture();
        // The waiter object scopes the two connections and the timer. Whichever of the capture, an
        // error or the timeout fires first settles the promise, and deleting the waiter drops the
        // others.
        auto* waiter = new QObject(&m_owner);
        auto finish = [this, promise, waiter](const QImage& image) {
            settle(promise, image);
            std::erase(m_pending, promise);
            waiter->deleteLater();
        };
        QObject::connect(m_capture, &QImageCapture::imageCaptured, waiter,
                         [id, finish](int capturedId, const QImage& image) {
                             if (capturedId == id) finish(image);
                         });
        QObject::connect(m_capture, &QImageCapture::errorOccurred, waiter,
                         [id, finish](int failedId, QImageCapture::Error, const QString&) {
                             // An error with id -1 is not tied to one request, so it fails this
                             // request too.
                             if (failedId == id || failedId == -1) finish(QImage());
                         });
        QTimer::singleShot(kStillTimeoutMs, waiter, [finish] { finish(QImage()); });
        co_return co_await future;
    }

private:
    static void settle(const std::shared_ptr<QPromise<QImage>>& promise, const QImage& image) {
        // A promise settles only once: later outcomes, such as the timeout after a delivered
        // image, are ignored.
        if (promise->future().isFinished()) return;
        promise->addResult(image);
        promise->finish();
    }

    QObject m_owner;
    QCamera* m_camera;
    QImageCapture* m_capture = nullptr;
    QMediaCaptureSession m_session;
    QPointer<QVideoWidget> m_preview;
    // Promises still waiting for a still, kept so the destructor can settle them.
    std::vector<std::shared_ptr<QPromise<QImage>>> m_pending;
};

class QtCamera final : public Camera {
public:
    QList<CameraDevice> cameras() override {
        QList<CameraDevice> list;
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            list.append(CameraDevice{QString::fromUtf8(device.id()), device.description(), device.isDefault(),
                                     device.position() == QCameraDevice::FrontFace});
        }
        return list;
    }

    std::unique_ptr<CameraSession> open(const QString& id) override {
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            // An empty id asks for the device flagged as default. A non-empty id must match
            // exactly, or the result is null.
            if (id.isEmpty() ? device.isDefault() : QString::fromUtf8(device.id()) == id)
                return std::make_unique<QtCameraSession>(device);
        }
        if (id.isEmpty() && !QMediaDevices::videoInputs().isEmpty())
            return std::make_unique<QtCameraSession>(QMediaDevices::videoInputs().constFirst());
        return nullptr;
    }
};

}  // namespace
}  // namespace kasro

void KasroCameraPluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar)) r->addCamera(std::make_unique<kasro::QtCamera>());
}
