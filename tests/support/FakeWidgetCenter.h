// WidgetCenter that records the kinds asked to reload, in order.
#pragma once

#include "platform/WidgetCenter.h"

#include <QStringList>

class FakeWidgetCenter final : public WidgetCenter
{
public:
    void reloadTimelines(const QString &kind) override { reloads << kind; }

    QStringList reloads;
};
