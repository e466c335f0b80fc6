// An application launcher that knows the applications a test gives it and records what was
// opened.
#pragma once

#include "platform/AppLauncher.h"

#include <QHash>
#include <QSet>
#include <QStringList>

class FakeAppLauncher final : public AppLauncher
{
public:
    bool open(const QString &applicationId) override
    {
        if (!installed.contains(applicationId))
            return false;
        opened << applicationId;
        return true;
    }
    QImage icon(const QString &applicationId, int) override { return icons.value(applicationId); }

    QSet<QString> installed;
    QHash<QString, QImage> icons;
    QStringList opened;
};
