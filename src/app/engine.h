// The engine behind the C interface: runs the application's entry point, owns its view, draws
// frames and hands out plugin registrars.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_api.h"

namespace kasro::engine {

class Engine;

// A plugin's registrar: puts its facility into the application's platform registry.
class Registrar final : public PluginRegistrar {
public:
    explicit Registrar(Engine& engine) : m_engine(engine) {}

    void addShortSounds(std::unique_ptr<ShortSounds> facility) override;
    void addCamera(std::unique_ptr<Camera> facility) override;
    void addFilePicker(std::unique_ptr<FilePicker> facility) override;
    void addSecureStorage(std::unique_ptr<SecureStorage> facility) override;
    void addPrinting(std::unique_ptr<Printing> facility) override;
    void addSharing(std::unique_ptr<Sharing> facility) override;
    void addLinkLauncher(std::unique_ptr<LinkLauncher> facility) override;
    void addTopLevelEventHandler(std::function<bool(QWidget*, QEvent*)> handler) override;

private:
    Engine& m_engine;
};

class Engine final : public QObject {
    Q_OBJECT
public:
    // Null with one error line on standard error when the description is unusable or assets are missing.
    static std::unique_ptr<Engine> create(const KasroEngineProperties& properties);
    ~Engine() override;

    // Runs the entry point and keeps its view; false (error line written) when it gives none.
    bool run(QSize physicalSize);
    QWidget* view() const { return m_view; }

    PluginRegistrar* registrar(const QString& pluginName);
    void addTopLevelEventHandler(std::function<bool(QWidget*, QEvent*)> handler);
    bool offerTopLevelEvent(QWidget* window, QEvent* event);

    void callAfterNextFrame(KasroVoidCallback callback, void* data);
    void forceRedraw();
    void reloadSystemFonts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Engine() = default;
    void scheduleFrame();
    void drawFrame();
    void frameDrawn();

    QString m_assetsDir;
    QString m_entryPoint;
    QStringList m_arguments;
    QPointer<QWidget> m_view;
    std::map<QString, std::unique_ptr<Registrar>> m_registrars;
    std::vector<std::function<bool(QWidget*, QEvent*)>> m_topLevelHandlers;
    std::vector<std::pair<KasroVoidCallback, void*>> m_frameCallbacks;
    bool m_frameScheduled = false;
    bool m_ran = false;
};

}  // namespace kasro::engine
