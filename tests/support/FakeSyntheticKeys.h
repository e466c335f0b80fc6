// Synthetic keys in memory: the media keys posted, a keyboard map, and the keys pressed.
#pragma once

#include "platform/SyntheticKeys.h"

#include <QList>
#include <map>

class FakeSyntheticKeys final : public SyntheticKeys
{
public:
    Result<bool, QString> sendMediaKey(MediaKey key) override
    {
        if (!available)
            return Result<bool, QString>::failure(QStringLiteral("media keys are not available in this test"));
        keys << key;
        return Result<bool, QString>::success(true);
    }

    std::vector<std::optional<KeyStroke>> strokesFor(const std::vector<quint32> &keysyms) override
    {
        std::vector<std::optional<KeyStroke>> strokes;
        for (const quint32 keysym : keysyms) {
            const auto found = keymap.find(keysym);
            strokes.push_back(found == keymap.end() ? std::nullopt : std::optional<KeyStroke>(found->second));
        }
        return strokes;
    }

    bool press(const std::vector<KeyStep> &steps) override
    {
        if (!available)
            return false;
        pressed.insert(pressed.end(), steps.begin(), steps.end());
        return true;
    }

    bool available = true;
    QList<MediaKey> keys;
    // Keysym to key; a test fills in what its keyboard has.
    std::map<quint32, KeyStroke> keymap;
    std::vector<KeyStep> pressed;
};
