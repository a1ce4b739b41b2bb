/*
 * Implements the fakes' calls. Each one records what it was asked and answers from fields a test
 * sets beforehand. installFakePlatform empties the platform registry, hands it a fresh fake of
 * every facility to own, and returns plain pointers so a test can steer the fakes and read their
 * records. Pointers from an earlier install are invalid once it clears the registry.
 */
#include "fake_platform.h"

namespace kasro::test {

QWidget* FakeCameraSession::previewWidget(QWidget* parent) {
    // One preview per session, built on first call and then reused. The QPointer turns null if the
    // parent deletes the widget, so a later call builds a new one.
    if (!preview) preview = new QWidget(parent);
    return preview;
}

QCoro::Task<QImage> FakeCameraSession::takePicture() {
    // Counted even when the still fails, so the count is attempts, not successes.
    ++stillsTaken;
    // A session with an error text answers a null image. Otherwise it answers whatever picture it
    // was handed, which may itself be null.
    co_return error.isEmpty() ? picture : QImage();
}

std::unique_ptr<CameraSession> FakeCamera::open(const QString& id) {
    // Recorded before the lookup, so refused ids are listed too.
    opened << id;
    // An empty id matches any device. With the default list, open("") and open("cam0") succeed,
    // while open("cam1") returns null; with an empty list every open fails.
    const bool known = std::any_of(devices.cbegin(), devices.cend(),
                                   [&](const CameraDevice& d) { return id.isEmpty() ? true : d.id == id; });
    if (!known) return nullptr;
    auto session = std::make_unique<FakeCameraSession>();
    // Copied at open time, so changing the camera's fields afterwards leaves sessions already open
    // unchanged.
    session->picture = picture;
    session->error = sessionError;
    lastSession = session.get();
    return session;
}

QCoro::Task<std::optional<QString>> FakeFilePicker::pickPicture(QWidget*, QString title) {
    titles << title;
    // Each answer is given once: next goes back to nullopt, so a second pick without a new answer
    // reports a cancel.
    co_return std::exchange(next, std::nullopt);
}

QCoro::Task<SecureResult> FakeSecureStorage::read(QString key) {
    if (!reachable) co_return SecureResult{false, std::nullopt, failure};
    SecureResult result{true, std::nullopt, {}};
    // An absent key still reads as a success, only without a value.
    if (values.contains(key)) result.value = values.value(key);
    co_return result;
}

QCoro::Task<SecureResult> FakeSecureStorage::write(QString key, QString value) {
    // Writes need both flags, while remove needs only reachability, so a store that is not
    // writable still removes.
    if (!reachable || !writable) co_return SecureResult{false, std::nullopt, failure};
    values.insert(key, value);
    co_return SecureResult{true, std::nullopt, {}};
}

QCoro::Task<SecureResult> FakeSecureStorage::remove(QString key) {
    if (!reachable) co_return SecureResult{false, std::nullopt, failure};
    // Removing a key that is not there succeeds too.
    values.remove(key);
    co_return SecureResult{true, std::nullopt, {}};
}

QCoro::Task<PrintOutcome> FakePrinting::print(QWidget*, PrintDocument document) {
    // Any other answer returns at once; nothing is rendered or recorded.
    if (answer != PrintOutcome::Printed) co_return answer;
    const QByteArray bytes = pdf(document);
    // An empty render turns a Printed answer into Failed, and nothing is recorded.
    if (bytes.isEmpty()) co_return PrintOutcome::Failed;
    printed << document;
    printedPdf << bytes;
    co_return PrintOutcome::Printed;
}

QByteArray FakePrinting::pdf(const PrintDocument& document) { return renderPdf(document); }

QCoro::Task<ShareResult> FakeSharing::sharePdf(QWidget*, QByteArray pdf, QString fileName) {
    ShareResult result;
    result.status = answer;
    // Only Shared records the PDF and name; Failed adds an error text, and other statuses leave
    // everything empty.
    if (answer == ShareResult::Shared) {
        shared << pdf;
        fileNames << fileName;
        result.path = fileName;
    } else if (answer == ShareResult::Failed) {
        result.error = QStringLiteral("The file could not be saved.");
    }
    co_return result;
}

FakePlatform installFakePlatform() {
    auto& registry = PlatformRegistry::instance();
    registry.clear();
    FakePlatform fakes{};
    auto sounds = std::make_unique<FakeShortSounds>();
    // Each pointer is taken before the move, since the unique_ptr is empty afterwards.
    fakes.sounds = sounds.get();
    registry.setShortSounds(std::move(sounds));
    auto camera = std::make_unique<FakeCamera>();
    fakes.camera = camera.get();
    registry.setCamera(std::move(camera));
    auto picker = std::make_unique<FakeFilePicker>();
    fakes.filePicker = picker.get();
    registry.setFilePicker(std::move(picker));
    auto storage = std::make_unique<FakeSecureStorage>();
    fakes.secureStorage = storage.get();
    registry.setSecureStorage(std::move(storage));
    auto printing = std::make_unique<FakePrinting>();
    fakes.printing = printing.get();
    registry.setPrinting(std::move(printing));
    auto sharing = std::make_unique<FakeSharing>();
    fakes.sharing = sharing.get();
    registry.setSharing(std::move(sharing));
    auto links = std::make_unique<FakeLinkLauncher>();
    fakes.links = links.get();
    registry.setLinkLauncher(std::move(links));
    auto notifications = std::make_unique<FakeNotifications>();
    fakes.notifications = notifications.get();
    registry.setNotifications(std::move(notifications));
    return fakes;
}

QCoro::Task<bool> FakeNotifications::init(ClickHandler onClick) {
    ++inits;
    // Stored even when unavailable, so click() still reaches the handler.
    handler = std::move(onClick);
    co_return available;
}

QCoro::Task<> FakeNotifications::show(int id, QString title, QString body, QString payload) {
    // Recorded whether or not the service is available.
    shown << Notice{id, title, body, payload};
    co_return;
}

}  // namespace kasro::test
