// The window that owns the engine's view: starts the engine when opened, stops it when closing,
// and lets the engine see every event first.
#pragma once

#include "host/engine_library.h"
#include "host/engine_project.h"
#include "host/win32_window.h"

namespace kasro {

class HostWindow : public Win32Window {
public:
    HostWindow(const EngineLibrary& engineLibrary, const EngineProject& project);
    ~HostWindow() override;

protected:
    bool HandleMessage(QWidget* window, QEvent* event) override;
    bool OnOpened() override;
    void OnClosing() override;

private:
    static void ShowAfterFirstFrame(void* self);

    const EngineLibrary& m_engineLibrary;
    EngineProject m_project;
    KasroViewControllerRef m_viewController = nullptr;
};

}  // namespace kasro
