/*
 * Checks sizes, guards key memory and hands the actual cipher work to a backend. Each call that
 * needs the backend asks for it anew and tests it for null, so callers need no setup step. A
 * SymmetricKey reaches seal() and open() in the backend as a bare pointer to its 32 bytes, and
 * hkdfSha256() builds such a key from the output of hkdfSha256Bytes().
 */
#include "platform/Crypto.h"

#include "platform/CryptoBackend.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

// Hashing, wiping and random bytes need no library; the rest is the crypto module's, and
// without it every call fails closed (nothing, or false).
namespace Crypto {

SymmetricKey::SymmetricKey(const QByteArray &bytes)
{
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kSizeBytes), m_bytes.begin());
}

SymmetricKey::~SymmetricKey()
{
    // Unlike a plain memset, explicit_bzero is not optimised away when the memory is about to go
    // out of use.
    explicit_bzero(m_bytes.data(), m_bytes.size());
}

bool SymmetricKey::operator==(const SymmetricKey &other) const
{
    // In constant time: how much of a key matches never shows in how long the answer takes.
    unsigned char difference = 0;
    // Every byte is visited and the differences are ORed together: 0x0F against 0x0E leaves 0x01,
    // which no later equal byte can clear.
    for (size_t i = 0; i < m_bytes.size(); ++i)
        difference |= m_bytes[i] ^ other.m_bytes[i];
    return difference == 0;
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

void wipe(QByteArray &bytes)
{
    // data() detaches a shared array first, so the zeros would land in a new copy and leave the
    // old bytes in memory. The length stays as it was.
    explicit_bzero(bytes.data(), size_t(bytes.size()));
}

std::optional<QByteArray> randomBytes(int count)
{
    // A count of zero is valid and gives an empty array, not nothing.
    if (count < 0)
        return std::nullopt;
    QByteArray out(count, Qt::Uninitialized);
    for (qsizetype done = 0; done < out.size();) {
        // getrandom may return fewer bytes than asked for: if 600 are wanted and 256 come, the
        // next round asks for 344 at offset 256. A signal that interrupts it just repeats the
        // round.
        const ssize_t got = ::getrandom(out.data() + done, size_t(out.size() - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            wipe(out);
            return std::nullopt;
        }
        done += got;
    }
    return out;
}

std::optional<QByteArray> hkdfSha256Bytes(
    const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length)
{
    // HKDF numbers its 32-byte blocks with a single byte, so 255 blocks, or 8160 bytes, is the
    // most it can give.
    if (length <= 0 || length > 255 * 32)
        return std::nullopt;
    CryptoBackend *backend = CryptoBackend::shared();
    return backend ? backend->hkdfSha256Bytes(inputKeyMaterial, salt, info, length) : std::nullopt;
}

std::optional<SymmetricKey> hkdfSha256(
    const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info)
{
    std::optional<QByteArray> out = hkdfSha256Bytes(inputKeyMaterial, salt, info, SymmetricKey::kSizeBytes);
    if (!out)
        return std::nullopt;
    const SymmetricKey key(*out);
    // The key now has its own copy, so this one must not linger in freed memory.
    wipe(*out);
    return key;
}

std::optional<QByteArray> seal(const SymmetricKey &key, const QByteArray &plaintext)
{
    CryptoBackend *backend = CryptoBackend::shared();
    return backend ? backend->seal(key.data(), plaintext) : std::nullopt;
}

std::optional<QByteArray> open(const SymmetricKey &key, const QByteArray &combined)
{
    // 12 bytes of nonce and 16 of tag make 28, the size of a sealed empty plaintext; a box of
    // exactly that size goes on to the backend.
    if (combined.size() < kSealOverheadBytes)
        return std::nullopt;
    CryptoBackend *backend = CryptoBackend::shared();
    return backend ? backend->open(key.data(), combined) : std::nullopt;
}

bool verifyEd25519(const QByteArray &publicKey, const unsigned char *message, size_t size, const QByteArray &signature)
{
    // The backend takes these arrays without a separate length check here for the message, whose
    // size travels beside its pointer.
    if (publicKey.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes)
        return false;
    CryptoBackend *backend = CryptoBackend::shared();
    return backend && backend->verifyEd25519(publicKey, message, size, signature);
}

std::optional<DhKeyPair> dhIetf1024KeyPair()
{
    CryptoBackend *backend = CryptoBackend::shared();
    return backend ? backend->dhIetf1024KeyPair() : std::nullopt;
}

std::optional<QByteArray> dhIetf1024SessionKey(const QByteArray &privateKey, const QByteArray &peerPublicKey)
{
    CryptoBackend *backend = CryptoBackend::shared();
    return backend ? backend->dhIetf1024SessionKey(privateKey, peerPublicKey) : std::nullopt;
}

std::optional<QByteArray> aes128CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext)
{
    CryptoBackend *backend = CryptoBackend::shared();
    // The first argument picks the direction: true encrypts, false decrypts.
    return backend ? backend->aes128Cbc(true, key, iv, plaintext) : std::nullopt;
}

std::optional<QByteArray> aes128CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &ciphertext)
{
    CryptoBackend *backend = CryptoBackend::shared();
    return backend ? backend->aes128Cbc(false, key, iv, ciphertext) : std::nullopt;
}

} // namespace Crypto
