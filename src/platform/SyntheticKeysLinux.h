// Media keys and typing through the X server's XTest extension. Declared here so tests can name
// the display of their own X server.
#pragma once

#include "platform/SyntheticKeys.h"

class XTestSyntheticKeys final : public SyntheticKeys
{
public:
    // An empty display name means $DISPLAY.
    explicit XTestSyntheticKeys(QString display = QString());

    Result<bool, QString> sendMediaKey(MediaKey key) override;
    std::vector<std::optional<KeyStroke>> strokesFor(const std::vector<quint32> &keysyms) override;
    bool press(const std::vector<KeyStep> &steps) override;

private:
    QString m_display;
};
