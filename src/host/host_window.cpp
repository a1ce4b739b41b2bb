/*
 * Hosts the engine's view in a window. Opening the window creates the engine and its view
 * controller from the project description, then registers the plugins and attaches the view's
 * widget. The window is shown only after the first frame. The window owns the controller: closing
 * or destruction destroys it once, and while it exists top-level events go to the engine first.
 */
#include "host/host_window.h"

#include <QEvent>
#include <QWidget>

#include "host/host_plugins.h"

namespace kasro {

HostWindow::HostWindow(const EngineLibrary& engineLibrary, const EngineProject& project)
    : m_engineLibrary(engineLibrary), m_project(project) {}

HostWindow::~HostWindow() {
    if (m_viewController) {
        m_engineLibrary.ViewControllerDestroy(m_viewController);
        m_viewController = nullptr;
    }
}

bool HostWindow::OnOpened() {
    if (!Win32Window::OnOpened()) return false;

    const QRect frame = ClientRect();
    // These UTF-8 buffers and argv must outlive the EngineCreate call, because properties only
    // points into them.
    const QByteArray assets = m_project.assetsPath.toUtf8();
    const QByteArray icuData = m_project.icuDataPath.toUtf8();
    const QByteArray appLibrary = m_project.appLibraryPath.toUtf8();
    std::vector<const char*> argv;
    // argv points into the strings held by m_project, which stay alive for the window's lifetime.
    for (const std::string& argument : m_project.entryPointArguments) argv.push_back(argument.c_str());

    KasroEngineProperties properties{};
    properties.struct_size = sizeof(properties);
    properties.assets_path = assets.constData();
    properties.icu_data_path = icuData.constData();
    properties.app_library_path = appLibrary.constData();
    properties.entry_point = m_project.entryPoint.c_str();
    properties.entry_point_argc = static_cast<int>(argv.size());
    // An empty argument list passes nullptr rather than a pointer to no elements.
    properties.entry_point_argv = argv.empty() ? nullptr : argv.data();

    KasroViewControllerRef controller = nullptr;
    if (KasroEngineRef engine = m_engineLibrary.EngineCreate(&properties))
        controller = m_engineLibrary.ViewControllerCreate(frame.width(), frame.height(), engine);
    // A controller from an earlier opening is destroyed before the new one takes its place.
    if (m_viewController) m_engineLibrary.ViewControllerDestroy(m_viewController);
    m_viewController = controller;

    // The engine has already said why on standard error; the window is never shown.
    if (!m_viewController) return false;
    KasroEngineRef engine = m_engineLibrary.ViewControllerGetEngine(m_viewController);
    KasroViewRef view = m_engineLibrary.ViewControllerGetView(m_viewController);
    if (!engine || !view) return false;

    RegisterHostPlugins(m_engineLibrary, engine);
    AttachContent(m_engineLibrary.ViewGetWidget(view));
    // Created hidden; visible only once the engine's first frame is drawn.
    m_engineLibrary.EngineSetNextFrameCallback(engine, &HostWindow::ShowAfterFirstFrame, this);
    m_engineLibrary.ViewControllerForceRedraw(m_viewController);
    return true;
}

// Static trampoline for the C callback: the `this` registered as user data is cast back to the
// window.
void HostWindow::ShowAfterFirstFrame(void* self) { static_cast<HostWindow*>(self)->ShowNormal(); }

// Clears the member before destroying the controller, so the destructor and HandleMessage no
// longer see a controller that is being torn down.
void HostWindow::OnClosing() {
    if (m_viewController) {
        KasroViewControllerRef controller = m_viewController;
        m_viewController = nullptr;
        m_engineLibrary.ViewControllerDestroy(controller);
    }
}

bool HostWindow::HandleMessage(QWidget* window, QEvent* event) {
    if (m_viewController) {
        intptr_t result = 0;
        // An event the engine reports as handled stops here. The result value is not used.
        if (m_engineLibrary.ViewControllerHandleTopLevelEvent(m_viewController, window, event, &result)) return true;
    }
    // A font change that the engine did not take reloads its system fonts, and the base window
    // still handles the event afterwards.
    if (event->type() == QEvent::ApplicationFontChange && m_viewController)
        m_engineLibrary.EngineReloadSystemFonts(m_engineLibrary.ViewControllerGetEngine(m_viewController));
    return Win32Window::HandleMessage(window, event);
}

}  // namespace kasro
