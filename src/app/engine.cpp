/*
 * Implements the engine behind the exported C functions. Engine::create validates the host's
 * properties and assets, and run builds the application's view and sizes it from physical pixels.
 * After that, the engine hands out one registrar per plugin name, offers top-level window events
 * to plugin handlers in order, and runs next-frame callbacks once a paint has gone through. When
 * the view is hidden, a frame is drawn off screen instead. The C handles are the engine and
 * controller pointers cast directly, and a view controller owns its engine from creation on.
 */
#include "app/engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <iostream>

#include "app/app_entry.h"
#include "app/asset_check.h"
#include "app_state/bill_book.h"
#include "data/repo.h"
#include "platform/platform_registry.h"

namespace kasro::engine {

namespace {

// The engine's failures are one line on standard error; the host shows nothing else.
void reportFailure(const QString& what) {
    QString line = what;
    // Newlines become spaces so a multi-line problem text still prints as the single error line
    // the host expects.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "Kasro cannot start: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QString fromProgramFolder(const char* path) {
    // A null or empty path gives an empty result, which create reports as no assets folder. A
    // relative path is resolved against the program's folder, so "assets" under /opt/k/bin becomes
    // /opt/k/bin/assets. An absolute path is kept as it is.
    const QString text = QString::fromUtf8(path ? path : "");
    if (text.isEmpty()) return {};
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(text));
}

}  // namespace

// --- Registrar ---------------------------------------------------------------------------------

void Registrar::addShortSounds(std::unique_ptr<ShortSounds> f) {
    // Facility adds go straight to the process-wide registry, so the plugin name that chose this
    // registrar plays no part in them.
    PlatformRegistry::instance().setShortSounds(std::move(f));
}
void Registrar::addCamera(std::unique_ptr<Camera> f) { PlatformRegistry::instance().setCamera(std::move(f)); }
void Registrar::addFilePicker(std::unique_ptr<FilePicker> f) {
    PlatformRegistry::instance().setFilePicker(std::move(f));
}
void Registrar::addSecureStorage(std::unique_ptr<SecureStorage> f) {
    PlatformRegistry::instance().setSecureStorage(std::move(f));
}
void Registrar::addPrinting(std::unique_ptr<Printing> f) { PlatformRegistry::instance().setPrinting(std::move(f)); }
void Registrar::addSharing(std::unique_ptr<Sharing> f) { PlatformRegistry::instance().setSharing(std::move(f)); }
void Registrar::addLinkLauncher(std::unique_ptr<LinkLauncher> f) {
    PlatformRegistry::instance().setLinkLauncher(std::move(f));
}
void Registrar::addTopLevelEventHandler(std::function<bool(QWidget*, QEvent*)> handler) {
    // Event handlers are the one thing kept on the engine, which offers them in the order they
    // were added.
    m_engine.addTopLevelEventHandler(std::move(handler));
}

// --- Engine ------------------------------------------------------------------------------------

std::unique_ptr<Engine> Engine::create(const KasroEngineProperties& p) {
    // A smaller size means the host's struct ends before later fields, and reading them would go
    // past what was passed.
    if (p.struct_size < sizeof(KasroEngineProperties)) {
        reportFailure(QStringLiteral("the engine description is incomplete"));
        return nullptr;
    }
    // The view is a QWidget, so a plain core application is not enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        reportFailure(QStringLiteral("the engine needs the program's application object"));
        return nullptr;
    }
    // An argument count of zero with a null list is accepted. A positive count needs a list.
    if (p.entry_point_argc < 0 || (p.entry_point_argc > 0 && !p.entry_point_argv)) {
        reportFailure(QStringLiteral("the engine's arguments are damaged"));
        return nullptr;
    }
    const QString assets = fromProgramFolder(p.assets_path);
    if (assets.isEmpty()) {
        reportFailure(QStringLiteral("no assets folder was given"));
        return nullptr;
    }
    // All checks run before an Engine is allocated, so a failed create leaves nothing behind.
    if (const QString problem = checkAssets(assets); !problem.isEmpty()) {
        reportFailure(problem);
        return nullptr;
    }

    std::unique_ptr<Engine> engine(new Engine);
    engine->m_assetsDir = assets;
    engine->m_entryPoint = QString::fromUtf8(p.entry_point ? p.entry_point : "");
    for (int i = 0; i < p.entry_point_argc; ++i)
        engine->m_arguments << QString::fromUtf8(p.entry_point_argv[i] ? p.entry_point_argv[i] : "");
    return engine;
}

Engine::~Engine() {
    // Bills changed in the last moments before quitting wait for their timer: write them now, while
    // the database worker still runs, so every normal quit keeps them.
    if (BillBook* book = BillBook::existing()) book->flushAndWait();
    // Work started without waiting (the session's restore, reloads) may still be on the database
    // worker; let it finish before the application's code and data go away.
    if (m_ran) RepoFrame::db().drain();
    // Next-frame callbacks still pending are dropped without being called.
    m_frameCallbacks.clear();
    if (m_view) {
        // The engine deletes the view itself. The filter is removed first so the view's last
        // events do not reach an engine that is being destroyed.
        m_view->removeEventFilter(this);
        delete m_view.data();
    }
    // The application is gone: drop the facilities its plugins gave while their code is still loaded.
    if (m_ran) PlatformRegistry::instance().clear();
}

bool Engine::run(QSize physicalSize) {
    // This is set before the view is made, so even a failed run makes the destructor drain the
    // database worker and clear the registry.
    m_ran = true;
    QWidget* view = createAppView(AppStart{m_arguments, m_assetsDir, m_entryPoint});
    if (!view) {
        reportFailure(QStringLiteral("the application did not start"));
        return false;
    }
    m_view = view;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The physical size is converted to logical units: 1920×1080 at a ratio of 1.5 becomes
    // 1280×720. With no screen the ratio is 1.
    view->resize(QSize(qRound(physicalSize.width() / ratio), qRound(physicalSize.height() / ratio)));
    // The filter lets eventFilter see the view's paints, which is what triggers the frame
    // callbacks.
    view->installEventFilter(this);
    return true;
}

PluginRegistrar* Engine::registrar(const QString& pluginName) {
    // operator[] makes an empty slot on the first request for a name. Later requests return the
    // same registrar, which lives as long as the engine.
    auto& slot = m_registrars[pluginName];
    if (!slot) slot = std::make_unique<Registrar>(*this);
    return slot.get();
}

void Engine::addTopLevelEventHandler(std::function<bool(QWidget*, QEvent*)> handler) {
    // Empty functions are not stored, so offerTopLevelEvent never calls one.
    if (handler) m_topLevelHandlers.push_back(std::move(handler));
}

bool Engine::offerTopLevelEvent(QWidget* window, QEvent* event) {
    for (const auto& handler : m_topLevelHandlers) {
        // The first handler that returns true takes the event, and handlers after it are not
        // asked.
        if (handler(window, event)) return true;
    }
    return false;
}

void Engine::callAfterNextFrame(KasroVoidCallback callback, void* data) {
    if (!callback) return;
    m_frameCallbacks.emplace_back(callback, data);
    // On a visible view the update leads to a paint and then, through eventFilter, to the
    // callbacks. On a hidden view the callbacks wait for forceRedraw or the next paint.
    if (m_view && m_view->isVisible()) m_view->update();
}

void Engine::forceRedraw() {
    if (!m_view) return;
    if (m_view->isVisible())
        m_view->repaint();
    else
        scheduleFrame();
}

void Engine::reloadSystemFonts() {
    if (!m_view) return;
    // Re-resolving the font makes every text of the view pick up the system's current fonts.
    m_view->setFont(QApplication::font());
    m_view->update();
}

void Engine::scheduleFrame() {
    // Several requests before the event loop runs give one drawFrame.
    if (m_frameScheduled) return;
    m_frameScheduled = true;
    // The zero timer runs on the next pass of the event loop. Using this engine as the context
    // drops the call if the engine is gone by then.
    QTimer::singleShot(0, this, [this] {
        m_frameScheduled = false;
        drawFrame();
    });
}

// While the window is still hidden, the first frame is drawn off screen: layouts settle and every
// part of the view paints once, so the window shows a finished picture when it appears.
void Engine::drawFrame() {
    if (!m_view) return;
    if (m_view->isVisible()) {
        m_view->repaint();
        return;
    }
    m_view->ensurePolished();
    if (QLayout* layout = m_view->layout()) layout->activate();
    const qreal ratio = m_view->devicePixelRatioF();
    // At a ratio of 2, an 800×600 view gives a 1600×1200 image. A 0×0 view still gets a 1×1 image
    // rather than a null one.
    QImage frame((QSizeF(m_view->size()) * ratio).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    m_view->render(&frame);
    // The off-screen render reports its frame directly instead of through eventFilter.
    frameDrawn();
}

void Engine::frameDrawn() {
    // The list is emptied before any call, so a callback that registers another one through
    // callAfterNextFrame waits for the following frame.
    auto callbacks = std::exchange(m_frameCallbacks, {});
    for (const auto& [callback, data] : callbacks) callback(data);
}

bool Engine::eventFilter(QObject* watched, QEvent* event) {
    // A frame is drawn once the view's paint has gone through; report it right after.
    if (watched == m_view && event->type() == QEvent::Paint && !m_frameCallbacks.empty())
        QMetaObject::invokeMethod(this, &Engine::frameDrawn, Qt::QueuedConnection);
    return false;
}

struct ViewController {
    // Deleting the controller deletes the engine through this pointer.
    std::unique_ptr<Engine> engine;
};

}  // namespace kasro::engine

// --- The C interface ---------------------------------------------------------------------------

using kasro::engine::Engine;
using kasro::engine::ViewController;

namespace {
// The handles are the object pointers themselves, with no check of what they point to.
Engine* toEngine(KasroEngineRef ref) { return reinterpret_cast<Engine*>(ref); }
ViewController* toController(KasroViewControllerRef ref) { return reinterpret_cast<ViewController*>(ref); }
}  // namespace

extern "C" {

KasroEngineRef KasroEngineCreate(const KasroEngineProperties* properties) {
    if (!properties) {
        std::fprintf(stderr, "Kasro cannot start: no engine description was given\n");
        return nullptr;
    }
    // release hands ownership to the host. The result is null when create failed.
    return reinterpret_cast<KasroEngineRef>(Engine::create(*properties).release());
}

bool KasroEngineDestroy(KasroEngineRef engine) {
    // Deleting a null handle does nothing, and the result is true in every case.
    delete toEngine(engine);
    return true;
}

KasroViewControllerRef KasroViewControllerCreate(int width, int height, KasroEngineRef engineRef) {
    // Ownership is taken at once, so if run fails the engine is destroyed here.
    std::unique_ptr<Engine> engine(toEngine(engineRef));
    if (!engine) return nullptr;
    // Sizes below 1 are raised to 1, so a 0×0 request runs at 1×1.
    if (!engine->run(QSize(qMax(width, 1), qMax(height, 1)))) return nullptr;
    return reinterpret_cast<KasroViewControllerRef>(new ViewController{std::move(engine)});
}

void KasroViewControllerDestroy(KasroViewControllerRef controller) { delete toController(controller); }

KasroEngineRef KasroViewControllerGetEngine(KasroViewControllerRef controller) {
    auto* c = toController(controller);
    return c ? reinterpret_cast<KasroEngineRef>(c->engine.get()) : nullptr;
}

KasroViewRef KasroViewControllerGetView(KasroViewControllerRef controller) {
    auto* c = toController(controller);
    // The view can be null if it was already deleted, because the engine holds it through a
    // QPointer.
    return c && c->engine ? reinterpret_cast<KasroViewRef>(c->engine->view()) : nullptr;
}

QWidget* KasroViewGetWidget(KasroViewRef view) { return reinterpret_cast<QWidget*>(view); }

void KasroViewControllerForceRedraw(KasroViewControllerRef controller) {
    if (auto* c = toController(controller); c && c->engine) c->engine->forceRedraw();
}

bool KasroViewControllerHandleTopLevelEvent(KasroViewControllerRef controller, QWidget* window, QEvent* event,
                                            intptr_t* result) {
    auto* c = toController(controller);
    if (!c || !c->engine || !event) return false;
    if (!c->engine->offerTopLevelEvent(window, event)) return false;
    // A taken event always reports a result of 0.
    if (result) *result = 0;
    return true;
}

KasroPluginRegistrarRef KasroEngineGetRegistrarForPlugin(KasroEngineRef engine, const char* pluginName) {
    auto* e = toEngine(engine);
    if (!e || !pluginName) return nullptr;
    return e->registrar(QString::fromUtf8(pluginName))->ref();
}

bool KasroEngineSetNextFrameCallback(KasroEngineRef engine, KasroVoidCallback callback, void* userData) {
    auto* e = toEngine(engine);
    if (!e || !callback) return false;
    e->callAfterNextFrame(callback, userData);
    return true;
}

void KasroEngineReloadSystemFonts(KasroEngineRef engine) {
    if (auto* e = toEngine(engine)) e->reloadSystemFonts();
}

unsigned KasroGetDpiForScreen(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    // 96 is multiplied by the screen's ratio: 1.25 gives 120. With no screen at all the result is
    // 96.
    return static_cast<unsigned>(qRound(96.0 * screen->devicePixelRatio()));
}

void KasroEngineResyncOutputStreams(void) {
    std::ios::sync_with_stdio(true);
    // clear() resets the error flags so streams that failed while the outputs were closed write
    // again.
    std::cout.clear();
    std::cerr.clear();
}

}  // extern "C"
