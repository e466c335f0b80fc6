// Synthetic hardware key presses: the media keys the program posts when no player can be
// driven directly, and keys of the current keyboard map for typing.
#pragma once

#include "core/Result.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The system's special-key codes of the media keys: the case's position plus 16.
enum class MediaKey { PlayPause = 0, Next = 1, Previous = 2 };

inline constexpr int mediaKeyCode(MediaKey key)
{
    return int(key) + 16;
}

// A key of the current keyboard map, and whether Shift is held around it.
struct KeyStroke
{
    quint32 keycode = 0;
    bool shift = false;

    bool operator==(const KeyStroke &) const = default;
};

// One key pressed and released after a pause.
struct KeyStep
{
    KeyStroke stroke;
    int pauseBeforeMs = 0;

    bool operator==(const KeyStep &) const = default;
};

class SyntheticKeys
{
public:
    virtual ~SyntheticKeys() = default;

    // Posts a press and then a release of the key; the reason when it could not.
    virtual Result<bool, QString> sendMediaKey(MediaKey key) = 0;

    // Where each keysym is in the keyboard map as it is now (its group and locked modifiers
    // included): the key, and whether Shift gives it. Nothing for a keysym the map lacks, and
    // for every one without a display. The map is never changed to make room for one.
    virtual std::vector<std::optional<KeyStroke>> strokesFor(const std::vector<quint32> &keysyms) = 0;
    // Presses and releases each key in order, blocking for the pauses; false when the
    // keys could not be posted.
    [[nodiscard]] virtual bool press(const std::vector<KeyStep> &steps) = 0;

    static std::unique_ptr<SyntheticKeys> createSystem();
};
