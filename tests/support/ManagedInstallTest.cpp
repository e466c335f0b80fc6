/*
 * Stages an updater test on this machine. Construction lays out an install and a version file
 * under the temporary home and aims the update settings at the local server; offer() then
 * publishes a feed and its archive there. UpdateFlow, Settings and ReleaseNotes hold state shared
 * across the process, so both the constructor and the destructor reset it.
 */
#include "support/ManagedInstallTest.h"

#include "core/ReleaseNotes.h"
#include "model/UpdateFlow.h"
#include "services/Settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ManagedInstallTest::ManagedInstallTest(const QString &current)
    : current(current)
{
    UpdateFlow::resetSharedForTesting();
    Settings::resetSharedForTesting();
    ReleaseNotes::setEntriesForTesting(QList<ReleaseNotesEntry> {});
    versionFile = home.file(QStringLiteral("VERSION"));
    QFile file(versionFile);
    if (file.open(QIODevice::WriteOnly))
        file.write(current.toUtf8() + '\n');
    ReleaseNotes::setVersionFileForTesting(versionFile);
    root = home.file(QStringLiteral("install"));
    EXPECT_TRUE(makeManagedInstall(root, current));
    // Taken after the reset above, so these values land in the instance this test goes on to use.
    Settings &settings = Settings::shared();
    settings.setUpdateAutomaticChecks(false);
    settings.setUpdateFeedURL(server.baseUrl() + QStringLiteral("/feed.json"));
    settings.setUpdatePublicKey(QString::fromLatin1(key.publicKey().toBase64()));
}

ManagedInstallTest::~ManagedInstallTest()
{
    // nullopt withdraws the overrides; the constructor's empty list is itself an override that
    // means no notes.
    ReleaseNotes::setVersionFileForTesting(std::nullopt);
    ReleaseNotes::setEntriesForTesting(std::nullopt);
    UpdateFlow::resetSharedForTesting();
    Settings::resetSharedForTesting();
}

QString ManagedInstallTest::executableDir() const
{
    return root + QStringLiteral("/versions/") + current + QStringLiteral("/bin");
}

void ManagedInstallTest::offer(const QString &version, const QByteArray &archive, const ReleaseKey &signer,
    const QByteArray &signedBytes, const QString &description)
{
    // The length comes from the archive but the signature from signedBytes, so a test can offer a
    // mismatched pair or another signer's key.
    QJsonObject item {
        {"version", version},
        {"url", server.baseUrl() + QStringLiteral("/update.tar.gz")},
        {"length", archive.size()},
        {"signature", QString::fromLatin1(signer.sign(signedBytes).toBase64())},
    };
    if (!description.isEmpty())
        item.insert(QStringLiteral("description"), description);
    server.route("/feed.json", HttpResponse::json(QJsonDocument(QJsonObject {{"items", QJsonArray {item}}}).toJson()));
    HttpResponse body = HttpResponse::json(archive);
    body.contentType = "application/gzip";
    server.route("/update.tar.gz", body);
}

void ManagedInstallTest::offer(const QString &version)
{
    const QByteArray archive = makeTarGz(releaseEntries(version));
    // Signing the very bytes that are served makes the signature match the download.
    offer(version, archive, key, archive);
}
