// The program's top-level window: created hidden at a DPI-scaled place, one content widget over
// its whole client area, the title bar following the user's light or dark setting. On this
// platform it is a top-level Qt window whose events stand in for the Windows messages: close for
// the destroy message, resize, activation, screen change for the DPI change, theme change for
// the colourisation change.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/window_scaling.h"

class QEvent;
class QScreen;
class QWidget;

namespace kasro {

class Win32Window {
public:
    // The DPI of a monitor (96 means 100 %); the engine library provides it.
    using DpiQuery = unsigned (*)(QScreen* screen);
    // The part of a monitor windows may take (without panels and docks), in logical pixels.
    using AvailableQuery = QRect (*)(QScreen* screen);
    // The user's "apps use the light theme" value, or nothing when there is none to read.
    using ThemeSource = std::function<std::optional<std::uint32_t>()>;

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the hidden window; origin and size in logical pixels. True when the window exists and
    // OnOpened succeeded.
    bool Open(const QString& title, WindowPoint origin, WindowSize size);
    // Runs OnClosing and destroys the window.
    void Close();
    // Makes the widget the content: a child that fills the client area and has the keyboard focus.
    void AttachContent(QWidget* content);
    // The client area in physical pixels.
    QRect ClientRect() const;
    // Shows the window; true when it was visible before.
    bool ShowNormal();
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    QWidget* GetHandle() const { return m_window; }

    // Sets the title bar's dark mode from the user's setting; leaves it unchanged when there is none.
    static void ApplyTitleBarTheme(QWidget* window);
    // The dark mode last set on the window's title bar, or nothing when it was never set.
    static std::optional<bool> TitleBarDark(const QWidget* window);

    static void SetDpiQuery(DpiQuery query);
    static void SetAvailableQuery(AvailableQuery query);
    static void SetThemeSource(ThemeSource source);
    static unsigned DpiOf(QScreen* screen);

protected:
    // Sees every event of the window; true when it was taken here and Qt's own handling is skipped.
    virtual bool HandleMessage(QWidget* window, QEvent* event);
    virtual bool OnOpened() { return true; }
    virtual void OnClosing() {}

private:
    friend class WindowMessageFilter;
    static bool WindowProc(Win32Window* owner, QWidget* window, QEvent* event);
    void ApplyMinimumSize();
    // Moves and shrinks the window so that its frame lies inside its screen's available area.
    void FitToScreen();
    void DestroyedByUser();

    bool m_quitWhenClosed = false;
    bool m_fittedShown = false;  // fitted again once shown, when the frame's size is known
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_closing;  // a window closed by the user, deleted once its close event is over
};

}  // namespace kasro
