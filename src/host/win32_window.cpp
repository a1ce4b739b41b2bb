#include "host/win32_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QWidget>
#include <cmath>

#ifdef _WIN32
#include "host/windows_calls.h"
#endif

namespace kasro {

namespace {

const char* const kDarkTitleBarProperty = "kasro_dark_title_bar";

// Process-wide state shared by all windows; touched only on the main thread.
int g_liveWindows = 0;

struct WindowClass {
    bool registered = false;
    QIcon icon;
};

WindowClass& windowClass() {
    static WindowClass instance;
    return instance;
}

void registerWindowClass() {
    WindowClass& wc = windowClass();
    if (wc.registered) return;
    // The program's icon in its seven sizes; absent when the resources are not linked in (tests).
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/kasro/icons/kasro_%1.png").arg(size);
        if (QFile::exists(file)) wc.icon.addFile(file, QSize(size, size));
    }
    wc.registered = true;
}

void unregisterWindowClass() {
    WindowClass& wc = windowClass();
    wc.icon = QIcon();
    wc.registered = false;
}

unsigned defaultDpiQuery(QScreen* screen) {
    if (!screen) return 96;
    return static_cast<unsigned>(std::lround(96.0 * screen->devicePixelRatio()));
}

Win32Window::DpiQuery g_dpiQuery = &defaultDpiQuery;

Win32Window::ThemeSource& themeSource() {
#ifdef _WIN32
    static Win32Window::ThemeSource source = [] { return windows::ReadAppsUseLightTheme(); };
#else
    // No system-wide app theme setting to follow here: the title bar stays as the desktop draws it.
    static Win32Window::ThemeSource source = [] { return std::optional<std::uint32_t>(); };
#endif
    return source;
}

}  // namespace

// Hands the window's events to its owner, the way the window procedure finds its object.
class WindowMessageFilter final : public QObject {
public:
    WindowMessageFilter(Win32Window* owner, QWidget* window) : QObject(window), m_owner(owner) {}
    void detach() { m_owner = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_owner || watched != parent()) return false;
        return Win32Window::WindowProc(m_owner, static_cast<QWidget*>(watched), event);
    }

private:
    Win32Window* m_owner;
};

namespace {
void detachFilter(QWidget* window) {
    if (!window) return;
    // dynamic_cast, not findChildren<WindowMessageFilter*>: the filter has no Q_OBJECT, so Qt's cast
    // would take every child (the application's view too) for one and detach() would write into it.
    for (QObject* child : window->children()) {
        if (auto* filter = dynamic_cast<WindowMessageFilter*>(child)) {
            window->removeEventFilter(filter);
            filter->detach();
        }
    }
}
}  // namespace

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
    --g_liveWindows;
    Close();
    if (m_closing) delete m_closing.data();
}

void Win32Window::SetDpiQuery(DpiQuery query) { g_dpiQuery = query ? query : &defaultDpiQuery; }

void Win32Window::SetThemeSource(ThemeSource source) {
    themeSource() = source ? std::move(source) : [] { return std::optional<std::uint32_t>(); };
}

unsigned Win32Window::DpiOf(QScreen* screen) {
    const unsigned dpi = g_dpiQuery(screen);
    return dpi ? dpi : 96;
}

bool Win32Window::Open(const QString& title, WindowPoint origin, WindowSize size) {
    Close();
    registerWindowClass();

    QScreen* screen = QGuiApplication::screenAt(QPoint(origin.x, origin.y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    const unsigned dpi = DpiOf(screen);
    const WindowRect physical = ScaleToDpi(origin, size, dpi);

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("KasroWindow"));
    window->setWindowTitle(title);
    window->setWindowIcon(windowClass().icon);
    window->setCursor(Qt::ArrowCursor);
    window->installEventFilter(new WindowMessageFilter(this, window));
    m_window = window;

    // Qt places windows in device-independent pixels and scales them itself; this gives the
    // physical rectangle computed above.
    const double ratio = dpi / 96.0;
    window->move(qRound(physical.x / ratio), qRound(physical.y / ratio));
    window->resize(qRound(physical.width / ratio), qRound(physical.height / ratio));
    ApplyMinimumSize();
    window->winId();  // the native window exists from now on, still hidden
    if (!window->windowHandle()) {
        Close();
        return false;
    }

    ApplyTitleBarTheme(window);
    return OnOpened();
}

void Win32Window::Close() {
    OnClosing();
    if (m_window) {
        QWidget* window = m_window;
        m_window = nullptr;
        m_content = nullptr;
        detachFilter(window);
        delete window;
        if (m_quitWhenClosed) QCoreApplication::exit(0);
    }
    if (g_liveWindows == 0 && windowClass().registered) unregisterWindowClass();
}

void Win32Window::AttachContent(QWidget* content) {
    m_content = content;
    if (!content || !m_window) return;
    content->setParent(m_window);
    content->setGeometry(m_window->rect());
    content->show();
    content->setFocus();
}

QRect Win32Window::ClientRect() const {
    if (!m_window) return {};
    const double ratio = DpiOf(m_window->screen()) / 96.0;
    return QRect(0, 0, static_cast<int>(m_window->width() * ratio), static_cast<int>(m_window->height() * ratio));
}

bool Win32Window::ShowNormal() {
    if (!m_window) return false;
    const bool wasVisible = m_window->isVisible();
    m_window->showNormal();
    return wasVisible;
}

void Win32Window::ApplyTitleBarTheme(QWidget* window) {
    if (!window) return;
    const std::optional<std::uint32_t> lightTheme = themeSource()();
    if (!lightTheme) return;
    const bool dark = *lightTheme == 0;
    window->setProperty(kDarkTitleBarProperty, dark);
#ifdef _WIN32
    windows::SetDarkTitleBar(static_cast<std::uintptr_t>(window->winId()), dark);
#endif
}

std::optional<bool> Win32Window::TitleBarDark(const QWidget* window) {
    const QVariant value = window ? window->property(kDarkTitleBarProperty) : QVariant();
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

bool Win32Window::WindowProc(Win32Window* owner, QWidget* window, QEvent* event) {
    return owner->HandleMessage(window, event);
}

void Win32Window::ApplyMinimumSize() {
    if (!m_window) return;
    const unsigned dpi = DpiOf(m_window->screen());
    const WindowSize minimum = MinimumTrackingSize(dpi);
    const double ratio = dpi / 96.0;
    m_window->setMinimumSize(static_cast<int>(std::ceil(minimum.width / ratio)),
                             static_cast<int>(std::ceil(minimum.height / ratio)));
}

// The user closed the window: it goes away like a destroyed window, and the program ends when
// quit-when-closed is set.
void Win32Window::DestroyedByUser() {
    QWidget* window = m_window;
    m_window = nullptr;
    m_content = nullptr;
    detachFilter(window);
    Close();
    if (window) {
        m_closing = window;
        window->deleteLater();
    }
    if (m_quitWhenClosed) QCoreApplication::exit(0);
}

bool Win32Window::HandleMessage(QWidget* window, QEvent* event) {
    switch (event->type()) {
        case QEvent::Close:
            event->accept();
            DestroyedByUser();
            return true;
        case QEvent::ScreenChangeInternal:
            // Moved to a monitor of another DPI: Qt moves and rescales the window; the smallest size
            // follows the new monitor.
            ApplyMinimumSize();
            return false;
        case QEvent::Resize:
            if (m_content) m_content->setGeometry(window->rect());
            return false;
        case QEvent::WindowActivate:
            if (m_content) m_content->setFocus();
            return false;
        case QEvent::ThemeChange:
            ApplyTitleBarTheme(window);
            return false;
        default:
            return false;
    }
}

}  // namespace kasro
