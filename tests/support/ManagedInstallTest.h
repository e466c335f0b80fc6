// A test whose program runs from a managed install of `current` in a temporary home, with an
// updater that reads a local TLS feed signed with the test's key (automatic checks off), and
// no release notes of its own.
#pragma once

#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFixtures.h"

#include <QString>
#include <gtest/gtest.h>

class ManagedInstallTest : public ::testing::Test
{
protected:
    explicit ManagedInstallTest(const QString &current);
    ~ManagedInstallTest() override;

    // <root>/versions/<current>/bin: where the running program would be.
    QString executableDir() const;
    // Serves `archive` as the feed's one item for `version`, with `signer`'s signature over
    // `signedBytes`, and the item's description when there is one.
    void offer(const QString &version, const QByteArray &archive, const ReleaseKey &signer,
        const QByteArray &signedBytes, const QString &description = {});
    // A sound release of `version`, signed with the test's key.
    void offer(const QString &version);

    const QString current;
    TemporaryHome home;
    FakeHttpServer server {FakeHttpServer::Transport::Tls};
    TrustedCertificate trusted {server.certificate()};
    ReleaseKey key;
    QString versionFile;
    QString root;
};
