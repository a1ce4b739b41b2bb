// Short sounds played with Qt Multimedia's sound effect player.
#include <QHash>
#include <QObject>
#include <QSoundEffect>
#include <memory>

#include "platform/plugin_entry_points.h"

namespace kasro {
namespace {

class QtShortSounds final : public ShortSounds {
public:
    void preload(const QUrl& source) override { effect(source); }

    void play(const QUrl& source, double volume) override {
        QSoundEffect* sound = effect(source);
        if (!sound) return;
        sound->setVolume(static_cast<float>(qBound(0.0, volume, 1.0)));
        // A sound still loading plays as soon as it is ready.
        if (sound->status() == QSoundEffect::Ready) {
            // A new beep cuts the one still playing and starts from the beginning.
            sound->stop();
            sound->play();
        } else if (sound->status() == QSoundEffect::Loading) {
            QObject::connect(sound, &QSoundEffect::statusChanged, sound, [sound] {
                if (sound->status() == QSoundEffect::Ready) sound->play();
                QObject::disconnect(sound, &QSoundEffect::statusChanged, sound, nullptr);
            });
        }
    }

private:
    // One player per sound, kept so that repeated beeps do not reload the file.
    QSoundEffect* effect(const QUrl& source) {
        if (!source.isValid() || source.isEmpty()) return nullptr;
        QSoundEffect*& sound = m_effects[source];
        if (!sound) {
            sound = new QSoundEffect(&m_owner);
            sound->setSource(source);
        }
        return sound;
    }

    QObject m_owner;
    QHash<QUrl, QSoundEffect*> m_effects;
};

}  // namespace
}  // namespace kasro

void KasroShortSoundsPluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar)) r->addShortSounds(std::make_unique<kasro::QtShortSounds>());
}
