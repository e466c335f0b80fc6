// Synthetic keys in memory: the media keys posted, or a failure.
#pragma once

#include "platform/SyntheticKeys.h"

#include <QList>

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

    bool available = true;
    QList<MediaKey> keys;
};
