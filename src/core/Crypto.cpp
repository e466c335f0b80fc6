/*
 * Wraps libcrypto's hashing, random bytes, HKDF and AES-256-GCM, and reports a library failure as
 * an empty result. A key from hkdfSha256() or from raw bytes goes to seal(), which puts nonce,
 * ciphertext and tag into one array; open() takes that array apart by the same offsets and checks
 * the tag. Keys, the derivation buffer and rejected plaintext are overwritten before their memory
 * is released.
 */
#include "core/Crypto.h"

#include <memory>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace Crypto {
namespace {

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

} // namespace

SymmetricKey::SymmetricKey(const QByteArray &bytes)
{
    // Longer input is cut off; shorter input leaves the zeros m_bytes starts with, so 20 bytes
    // give a key ending in 12 zeros.
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kSizeBytes), m_bytes.begin());
}

SymmetricKey::~SymmetricKey()
{
    // A plain memset just before the object dies could be optimised away as a dead store;
    // OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

bool SymmetricKey::operator==(const SymmetricKey &other) const
{
    // Takes the same time wherever the first difference lies, so timing does not reveal how many
    // leading bytes match.
    return CRYPTO_memcmp(m_bytes.data(), other.m_bytes.data(), m_bytes.size()) == 0;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(digest), &length, EVP_sha256(), nullptr) != 1)
        return {};
    return digest;
}

void wipe(QByteArray &bytes)
{
    // The non-const data() detaches: were the data shared, a fresh copy would be wiped and the
    // original bytes would stay in memory.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(out), count) != 1)
        return std::nullopt;
    return out;
}

std::optional<SymmetricKey> hkdfSha256(
    const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return std::nullopt;
    EVP_KDF_CTX *context = EVP_KDF_CTX_new(kdf);
    // The context keeps its own reference to the KDF, so the fetched one can be dropped here, on
    // both paths.
    EVP_KDF_free(kdf);
    if (!context)
        return std::nullopt;

    char digest[] = "SHA256";
    // The parameter API takes non-const pointers but only reads them.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<char *>(inputKeyMaterial.constData()), size_t(inputKeyMaterial.size())),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.constData()), size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_INFO, const_cast<char *>(info.constData()), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    std::array<unsigned char, SymmetricKey::kSizeBytes> out {};
    const bool derived = EVP_KDF_derive(context, out.data(), out.size(), params) == 1;
    EVP_KDF_CTX_free(context);
    std::optional<SymmetricKey> key;
    // fromRawData wraps the buffer without a heap copy that would need wiping too; the key has
    // copied the bytes before the buffer is cleansed.
    if (derived)
        key = SymmetricKey(QByteArray::fromRawData(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())));
    OPENSSL_cleanse(out.data(), out.size());
    return key;
}

std::optional<QByteArray> seal(const SymmetricKey &key, const QByteArray &plaintext)
{
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one.
    const std::optional<QByteArray> nonce = randomBytes(kNonceBytes);
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!nonce || !context)
        return std::nullopt;

    // Five bytes of text take 12 + 5 + 16 = 33: the ciphertext starts at offset 12 and the tag at
    // 17.
    QByteArray combined(kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
    std::copy(nonce->cbegin(), nonce->cend(), combined.begin());
    unsigned char *cipherText = bytes(combined) + kNonceBytes;
    int written = 0;
    int finalWritten = 0;
    // The order matters: the nonce length is set after the cipher is chosen but before the nonce
    // is given, and the tag can be fetched only once the final step has run.
    const bool sealed = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytes(*nonce)) == 1
        && EVP_EncryptUpdate(context.get(), cipherText, &written, bytes(plaintext), int(plaintext.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), cipherText + written, &finalWritten) == 1
        && written + finalWritten == plaintext.size()
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipherText + plaintext.size()) == 1;
    if (!sealed)
        return std::nullopt;
    return combined;
}

std::optional<QByteArray> open(const SymmetricKey &key, const QByteArray &combined)
{
    // Exactly 28 bytes is a sealed empty text and goes on; anything shorter would make the length
    // below negative.
    if (combined.size() < kSealOverheadBytes)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;

    const qsizetype length = combined.size() - kSealOverheadBytes;
    const unsigned char *nonce = bytes(combined);
    const unsigned char *cipherText = nonce + kNonceBytes;
    QByteArray tag = combined.right(kTagBytes);
    QByteArray plaintext(length, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The update step already writes plaintext, but only the final step compares the tag. Until it
    // succeeds the text is unverified, hence the wipe on failure.
    const bool opened = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1
        && EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, cipherText, int(length)) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) == 1;
    if (!opened) {
        wipe(plaintext);
        return std::nullopt;
    }
    return plaintext;
}

} // namespace Crypto
