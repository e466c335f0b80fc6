// The program's cryptographic primitives. Every libcrypto call lives in Crypto.cpp, so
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
// Seals under a fresh random nonce; nothing only when the library fails.
[[nodiscard]] std::optional<QByteArray> seal(const SymmetricKey &key, const QByteArray &plaintext);
// Nothing when the box is short, damaged or sealed under another key.
[[nodiscard]] std::optional<QByteArray> open(const SymmetricKey &key, const QByteArray &combined);

} // namespace Crypto
