/*
 * Pins down what DeviceIdentity::fingerprint() hashes: the trimmed machine id text or, when that
 * is absent or blank, a random identifier kept in Defaults. The tests put a machine-id file under
 * the temporary home, ask for the fingerprint and compare it with a digest of the expected source.
 */
#include "StoreFixture.h"

#include "core/Defaults.h"

#include <QRegularExpression>

namespace {

const QString kFallbackKey = QString::fromLatin1(DeviceIdentity::kFallbackIdentifierKey);

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(Crypto::sha256(bytes).toHex());
}

} // namespace

using DeviceIdentityTest = StoreTest;

TEST_F(DeviceIdentityTest, IsTheLowerCaseSha256OfTheMachineIdText)
{
    setMachineId("abc\n");
    const QString fingerprint = DeviceIdentity::fingerprint();
    // SHA-256("abc"): the text without its line end, not the 16 bytes the hex stands for.
    EXPECT_EQ(fingerprint, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(fingerprint).hasMatch());
    EXPECT_FALSE(Defaults::standard().hasStoredValue(kFallbackKey));
}

TEST_F(DeviceIdentityTest, StaysTheSameForTheProcessOnceWorkedOut)
{
    const QString first = DeviceIdentity::fingerprint();
    // Working the value out again would now find no file and hash a random identifier, so equality
    // shows that the first result was kept.
    QFile::remove(home.file("machine-id"));
    EXPECT_EQ(DeviceIdentity::fingerprint(), first);
}

TEST_F(DeviceIdentityTest, WithoutAMachineIdAStoredRandomIdentifierIsUsedAcrossRuns)
{
    for (const QByteArray &missing : {QByteArray(), QByteArray(" \n")}) {
        SCOPED_TRACE(missing.isNull() ? "no file" : "blank file");
        // Without this the blank-file round would find the identifier stored by the missing-file
        // round and never have to make its own.
        Defaults::standard().remove(kFallbackKey);
        if (missing.isNull())
            DeviceIdentity::setMachineIdPathForTesting(home.file("no-such-machine-id"));
        else
            setMachineId(missing);

        const QString first = DeviceIdentity::fingerprint();
        const std::optional<QString> stored = Defaults::standard().stringValue(kFallbackKey);
        ASSERT_TRUE(stored);
        // The hash covers this upper-case text, hyphens included.
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(*stored).hasMatch());
        EXPECT_EQ(first, sha256Hex(stored->toUtf8()));

        DeviceIdentity::setMachineIdPathForTesting(home.file("no-such-machine-id"));
        EXPECT_EQ(DeviceIdentity::fingerprint(), first) << "a second run reuses the stored identifier";
    }
}
