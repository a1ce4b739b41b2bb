// Playback of short sounds (scan beeps and the like).
#pragma once

#include <QUrl>

namespace kasro {

class ShortSounds {
public:
    virtual ~ShortSounds() = default;
    // Loads a sound ahead of its first play, so that the first beep is not late.
    virtual void preload(const QUrl& source) = 0;
    // Starts the sound and returns at once; a sound that cannot be played stays silent.
    virtual void play(const QUrl& source, double volume = 1.0) = 0;
};

}  // namespace kasro
