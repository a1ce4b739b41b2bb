// The camera scanner page and its companions: the repeat guard, the camera view, the scan button.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/kit_timer.h"
#include "data/scan.h"
#include "platform/camera.h"

class QLineEdit;
class QVariantAnimation;

namespace kasro {

class KeyboardScanListener;
class KitButton;
class KitText;
class Spinner;

using ScanHandler = std::function<QCoro::Task<ScanResult>(QString)>;

// Drops a camera code seen again within the window of its last acceptance.
struct ScanRepeatGuard {
    qint64 windowMs = 1500;
    std::optional<QString> lastCode;
    std::optional<qint64> lastAt;

    bool accept(const QString& code, qint64 nowMs);
};

// Removes every white-space character the user types or pastes into the field.
void refuseWhitespace(QLineEdit* field);

// The live camera: a still every 350 ms (one in flight), decoded off the UI thread.
class CameraView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStillMs = 350;

    CameraView(std::function<void(const QString&)> onCode, std::function<bool()> isPaused,
               std::function<void(const QString&)> onError, QWidget* parent = nullptr);
    ~CameraView() override;

    // Lists the cameras and opens the first; answers when the camera is open or has failed.
    QCoro::Task<> start();
    // The next camera, when there are two or more.
    QCoro::Task<> next();
    int cameraCount() const { return int(m_cameras.size()); }
    bool reading() const { return m_reading; }
    CameraSession* session() const { return m_session.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> open();
    QCoro::Task<> read();
    void placePreview();
    void closeSession();

    std::function<void(const QString&)> m_onCode;
    std::function<bool()> m_isPaused;
    std::function<void(const QString&)> m_onError;
    QList<CameraDevice> m_cameras;
    int m_index = 0;
    std::unique_ptr<CameraSession> m_session;
    QPointer<QWidget> m_preview;
    Spinner* m_spinner;
    KitTimer m_timer;
    bool m_reading = false;
    bool m_failed = false;
};

// The full-window scanner page. Single mode closes with the first accepted code; continuous mode
// hands codes to the handler one after another until Done.
class ScannerPage : public QWidget {
    Q_OBJECT
public:
    ScannerPage(const QString& title = QStringLiteral("Scan barcode"), ScanHandler onCode = {}, bool continuous = false,
                QWidget* parent = nullptr);
    ~ScannerPage() override;

    // The one way a code enters the page; typed codes (field, scanner gun) skip the repeat guard.
    QCoro::Task<> handle(QString code, bool typed = false);
    // Closes the page once, with the code or none.
    void close(const std::optional<QString>& code = std::nullopt);

    bool busy() const { return m_busy; }
    bool closing() const { return m_closing; }
    int added() const { return m_added; }
    std::optional<QString> cameraError() const { return m_cameraError; }
    std::optional<ScanResult> lastResult() const { return m_lastResult; }
    CameraView* cameraView() const { return m_camera; }
    QLineEdit* codeField() const { return m_field; }
    KitButton* doneButton() const { return m_done; }
    KitButton* closeButton() const { return m_closeBtn; }
    KitButton* switchButton() const { return m_switch; }
    KitText* bannerText() const { return m_banner; }
    KeyboardScanListener* listener() const { return m_listener; }
    // The clear scan window for a body of that size.
    static QRectF scanWindow(QSizeF body);

Q_SIGNALS:
    // The page finished, with its code or none (an invalid QVariant).
    void closed(QVariant result);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCameraError(const QString& text);
    void submitTyped();
    void retranslate();
    void sync();
    void placeBody();

    QString m_title;
    ScanHandler m_onCode;
    bool m_continuous;
    bool m_busy = false;
    bool m_closing = false;
    bool m_started = false;
    int m_added = 0;
    ScanRepeatGuard m_guard;
    std::optional<QString> m_cameraError;
    std::optional<ScanResult> m_lastResult;

    KeyboardScanListener* m_listener;
    KitText* m_titleText;
    KitButton* m_closeBtn;
    KitButton* m_switch;
    QWidget* m_body;
    CameraView* m_camera = nullptr;
    QWidget* m_shade;
    QWidget* m_typed;
    KitText* m_errorText;
    QLineEdit* m_field;
    KitButton* m_use;
    KitText* m_gunLine;
    QWidget* m_bottom;
    QWidget* m_bannerBox;
    KitText* m_banner;
    KitText* m_hint;
    KitButton* m_done;
    QVariantAnimation* m_line;
};

struct ScanOptions {
    bool continuous = false;
    ScanHandler onCode{};
    QString title = QStringLiteral("Scan barcode");
};

class Scanner {
public:
    // Pushes the scanner page over the context's page stack and answers with the code it closed with.
    static QCoro::Task<std::optional<QString>> scan(QWidget* context, ScanOptions options = {});
};

// The scanner icon button beside barcode fields: a plain single-mode scan, the trimmed code to onCode.
class ScanButton : public QWidget {
    Q_OBJECT
public:
    explicit ScanButton(std::function<void(const QString&)> onCode, QWidget* parent = nullptr);
    KitButton* button() const { return m_button; }

private:
    QCoro::Task<> press();
    std::function<void(const QString&)> m_onCode;
    KitButton* m_button;
};

}  // namespace kasro
