// A fake media bridge process (FakeBridge.pl) for the supervisor and the media controller:
// records the commands it reads and writes whatever bytes a test tells it to.
#pragma once

#include "services/SystemTunewire.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <QTemporaryDir>

class FakeBridge
{
    Q_DISABLE_COPY_MOVE(FakeBridge)

public:
    // `firstLine` is written once at each start, as the real bridge reports at start-up.
    explicit FakeBridge(const QByteArray &firstLine = {});

    // Where SystemTunewire finds this bridge.
    SystemTunewire::Locations locations() const;
    // The command lines read so far, across restarts, without their line feeds; the
    // environment report of each start ("env ...") included.
    QStringList lines() const;
    QStringList commands() const;
    // The command that makes the bridge write `bytes` to its output.
    static QString emitCommand(const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
};
