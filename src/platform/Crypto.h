// The program's cryptographic primitives. Every libcrypto call lives in the crypto module, so
// callers read like what they protect and never touch the library themselves.
#pragma once

#include <QByteArray>
#include <array>
#include <optional>

namespace Crypto {

// A 256-bit key, wiped from memory when dropped.
class SymmetricKey
{
public:
    static constexpr int kSizeBytes = 32;

    SymmetricKey() = default;
    explicit SymmetricKey(const QByteArray &bytes); // takes the first 32 bytes, zero-padded
    SymmetricKey(const SymmetricKey &other) = default;
    SymmetricKey &operator=(const SymmetricKey &other) = default;
    ~SymmetricKey();

    const unsigned char *data() const { return m_bytes.data(); }
    bool operator==(const SymmetricKey &other) const;

private:
    std::array<unsigned char, kSizeBytes> m_bytes {};
};

// AES-256-GCM "combined" form: nonce, ciphertext, tag; no associated data.
inline constexpr int kNonceBytes = 12;
inline constexpr int kTagBytes = 16;
inline constexpr int kSealOverheadBytes = kNonceBytes + kTagBytes;

QByteArray sha256(const QByteArray &data);
// Overwrites the bytes in place (the array must not share its data with another).
void wipe(QByteArray &bytes);
// Bytes from the system's secure generator; nothing when it fails.
[[nodiscard]] std::optional<QByteArray> randomBytes(int count);
// HKDF with SHA-256, 32 bytes of output.
[[nodiscard]] std::optional<SymmetricKey> hkdfSha256(
    const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info);
// HKDF with SHA-256, `length` bytes of output (at most 255 × 32); nothing when the library fails.
[[nodiscard]] std::optional<QByteArray> hkdfSha256Bytes(
    const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length);
// Seals under a fresh random nonce; nothing only when the library fails.
[[nodiscard]] std::optional<QByteArray> seal(const SymmetricKey &key, const QByteArray &plaintext);
// Nothing when the box is short, damaged or sealed under another key.
[[nodiscard]] std::optional<QByteArray> open(const SymmetricKey &key, const QByteArray &combined);

// Ed25519 (pure, as `openssl pkeyutl -sign -rawin` makes it): a 32-byte public key and a
// 64-byte signature over the message's exact bytes. False for anything else, and whenever
// the library fails, so a caller that trusts only `true` fails closed.
inline constexpr int kEd25519PublicKeyBytes = 32;
inline constexpr int kEd25519SignatureBytes = 64;
[[nodiscard]] bool verifyEd25519(
    const QByteArray &publicKey, const unsigned char *message, size_t size, const QByteArray &signature);

// The Secret Service's "dh-ietf1024-sha256-aes128-cbc-pkcs7" transport: Diffie-Hellman in
// the 1024-bit MODP group of RFC 2409 (generator 2), numbers as unsigned big-endian bytes;
// the shared value, zero-padded to 128 bytes, through HKDF-SHA256 without salt or info to
// a 128-bit key; AES-128-CBC with PKCS#7 padding under a 16-byte IV.
struct DhKeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};
inline constexpr int kAes128KeyBytes = 16;
inline constexpr int kAesBlockBytes = 16;
[[nodiscard]] std::optional<DhKeyPair> dhIetf1024KeyPair();
// The AES-128 key both sides derive; nothing for a peer value outside 2 … p − 2.
[[nodiscard]] std::optional<QByteArray> dhIetf1024SessionKey(
    const QByteArray &privateKey, const QByteArray &peerPublicKey);
[[nodiscard]] std::optional<QByteArray> aes128CbcEncrypt(
    const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext);
// Nothing when the key or IV has the wrong size, or the padding is not PKCS#7.
[[nodiscard]] std::optional<QByteArray> aes128CbcDecrypt(
    const QByteArray &key, const QByteArray &iv, const QByteArray &ciphertext);

} // namespace Crypto
