// Synthetic hardware key presses, for the media keys the program posts when no player
// can be driven directly.
#pragma once

#include "core/Result.h"

#include <QString>
#include <memory>

// The system's special-key codes of the media keys: the case's position plus 16.
enum class MediaKey { PlayPause = 0, Next = 1, Previous = 2 };

inline constexpr int mediaKeyCode(MediaKey key)
{
    return int(key) + 16;
}

class SyntheticKeys
{
public:
    virtual ~SyntheticKeys() = default;

    // Posts a press and then a release of the key; the reason when it could not.
    virtual Result<bool, QString> sendMediaKey(MediaKey key) = 0;

    static std::unique_ptr<SyntheticKeys> createSystem();
};
