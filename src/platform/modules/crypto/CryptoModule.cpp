// The crypto module: every libcrypto call of the program, mapped only once a key is derived,
// a box sealed or opened, a signature checked or the secret transport set up.
#include "platform/CryptoBackend.h"

#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace {

using Crypto::DhKeyPair;
using Crypto::kAes128KeyBytes;
using Crypto::kAesBlockBytes;
using Crypto::kEd25519PublicKeyBytes;
using Crypto::kEd25519SignatureBytes;
using Crypto::kNonceBytes;
using Crypto::kSealOverheadBytes;
using Crypto::kTagBytes;

// Lets each early return free the context, along with the key schedule it holds.
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// data() detaches a shared array first, so writing through this pointer cannot change other
// copies.
unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// OPENSSL_cleanse is not optimised away as a plain memset before a free may be. It reaches only
// this array's own buffer: if the array is shared, data() detaches and the other copies keep their
// contents.
void wipe(QByteArray &bytes)
{
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

std::optional<QByteArray> randomBytes(int count)
{
    // The buffer starts uninitialised and is handed out only once RAND_bytes has filled it.
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(out), count) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> hkdf(
    const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length)
{
    // HKDF can expand to at most 255 blocks of the hash, here 255 × 32 = 8160 bytes.
    if (length <= 0 || length > 255 * 32)
        return std::nullopt;
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return std::nullopt;
    EVP_KDF_CTX *context = EVP_KDF_CTX_new(kdf);
    // The context keeps its own reference to the algorithm, so this one can be dropped before the
    // null check.
    EVP_KDF_free(kdf);
    if (!context)
        return std::nullopt;

    // The length 0 given with it below makes OpenSSL measure the string itself.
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
    QByteArray out(length, Qt::Uninitialized);
    // No mode is set, so HKDF does its default extract step and then the expand step.
    const bool derived = EVP_KDF_derive(context, bytes(out), size_t(out.size()), params) == 1;
    EVP_KDF_CTX_free(context);
    if (!derived) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

// RFC 2409, section 6.2: the Second Oakley Group.
constexpr char kIetf1024PrimeHex[] = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
                                     "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                                     "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
                                     "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                                     "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                                     "FFFFFFFFFFFFFFFF";
// The prime has 256 hex digits, which is 1024 bits or 128 bytes.
constexpr int kIetf1024Bytes = 128;

// Clears the number before freeing it, since private exponents and shared values are held in this
// type too.
struct BnFree
{
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
using BigNumber = std::unique_ptr<BIGNUM, BnFree>;
struct BnContextFree
{
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
};

BigNumber ietf1024Prime()
{
    // BN_hex2bn allocates the number only when the pointer starts as null. If it fails the pointer
    // stays null, which callers check for.
    BIGNUM *prime = nullptr;
    BN_hex2bn(&prime, kIetf1024PrimeHex);
    return BigNumber(prime);
}

BigNumber fromBytes(const QByteArray &array)
{
    // Reads unsigned big-endian bytes, the reverse of toBytes(), so left padding with zeros does
    // not change the value.
    return BigNumber(BN_bin2bn(bytes(array), int(array.size()), nullptr));
}

// Unsigned big-endian, zero-padded on the left to `width` bytes when it is given.
QByteArray toBytes(const BIGNUM *number, int width = 0)
{
    // BN_num_bytes leaves out leading zero bytes: a value that needs 127 bytes comes out as 127
    // without a width and as 128, with one zero in front, for width 128.
    const int size = std::max(BN_num_bytes(number), width);
    QByteArray out(size, '\0');
    if (BN_bn2binpad(number, bytes(out), size) != size)
        return {};
    return out;
}

// base^exponent mod the group's prime.
BigNumber powerModPrime(const BIGNUM *base, const BIGNUM *exponent, const BIGNUM *prime)
{
    // Intermediate values come from OpenSSL's secure heap when one has been set up.
    std::unique_ptr<BN_CTX, BnContextFree> context(BN_CTX_secure_new());
    BigNumber result(BN_new());
    if (!context || !result || BN_mod_exp(result.get(), base, exponent, prime, context.get()) != 1)
        return nullptr;
    return result;
}

std::optional<QByteArray> aes128CbcWith(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in)
{
    // The cipher reads 16 bytes through each raw pointer whatever the array's size, so both
    // lengths are checked first.
    if (key.size() != kAes128KeyBytes || iv.size() != kAesBlockBytes)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding is on by default and can add up to one block. For example, 20 bytes encrypt to 32,
    // which fits the 36 reserved; decrypting those 32 writes 16 bytes in the update and 4 in the
    // final step.
    QByteArray out(in.size() + kAesBlockBytes, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The final call writes behind what the update produced, so the order matters. When
    // decrypting, it also fails on bad padding.
    const bool done = EVP_CipherUpdate(context.get(), bytes(out), &written, bytes(in), int(in.size())) == 1
        && EVP_CipherFinal_ex(context.get(), bytes(out) + written, &finalWritten) == 1;
    if (!done) {
        // A failed decryption may already have written plaintext here.
        wipe(out);
        return std::nullopt;
    }
    out.truncate(written + finalWritten);
    return out;
}

std::optional<DhKeyPair> makeDhKeyPair()
{
    const BigNumber prime = ietf1024Prime();
    BigNumber privateKey(BN_secure_new());
    BigNumber generator(BN_new());
    // A private exponent as wide as the prime, 1 < x < p − 1.
    BigNumber upper(BN_dup(prime.get()));
    // BN_dup passes null through, so this one check covers the prime and its copy. The random
    // value lies in 0 … p − 4, being below upper = p − 3, and adding 2 moves it to 2 … p − 2.
    if (!prime || !privateKey || !generator || !upper || BN_set_word(generator.get(), 2) != 1
        || BN_sub_word(upper.get(), 3) != 1 || BN_priv_rand_range(privateKey.get(), upper.get()) != 1
        || BN_add_word(privateKey.get(), 2) != 1)
        return std::nullopt;
    const BigNumber publicKey = powerModPrime(generator.get(), privateKey.get(), prime.get());
    if (!publicKey)
        return std::nullopt;
    // The private key has a fixed width of 128 bytes, while the public key is written without
    // leading zeros and can be shorter.
    return DhKeyPair {toBytes(privateKey.get(), kIetf1024Bytes), toBytes(publicKey.get())};
}

std::optional<QByteArray> dhSessionKey(const QByteArray &privateKey, const QByteArray &peerPublicKey)
{
    const BigNumber prime = ietf1024Prime();
    const BigNumber exponent = fromBytes(privateKey);
    const BigNumber peer = fromBytes(peerPublicKey);
    // After the subtraction this holds p − 2, the highest peer value accepted; the lowest is 2.
    BigNumber largest(BN_dup(prime.get()));
    if (!prime || !exponent || !peer || !largest || BN_sub_word(largest.get(), 2) != 1)
        return std::nullopt;
    // 0, 1 and p − 1 (and anything not below p) would give a shared value an onlooker knows.
    if (BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), largest.get()) > 0)
        return std::nullopt;
    const BigNumber shared = powerModPrime(peer.get(), exponent.get(), prime.get());
    if (!shared)
        return std::nullopt;
    // Both sides must feed the same bytes to HKDF, so a shared value with leading zeros is still
    // written as 128 bytes. Without the width, about one exchange in 256 would give a different
    // key.
    QByteArray sharedBytes = toBytes(shared.get(), kIetf1024Bytes);
    std::optional<QByteArray> key = hkdf(sharedBytes, QByteArray(), QByteArray(), kAes128KeyBytes);
    // Done before the result is looked at, so the shared value is cleared on failure too.
    wipe(sharedBytes);
    return key;
}

// The result is laid out as nonce, ciphertext, tag, the order openWith() expects. The key must
// point at 32 bytes, since AES-256 reads that many and no length is passed.
std::optional<QByteArray> sealWith(const unsigned char *key, const QByteArray &plaintext)
{
    // Each call draws a new nonce: GCM loses its protection when a nonce repeats under the same
    // key.
    const std::optional<QByteArray> nonce = randomBytes(kNonceBytes);
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!nonce || !context)
        return std::nullopt;

    QByteArray combined(kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
    std::copy(nonce->cbegin(), nonce->cend(), combined.begin());
    unsigned char *cipherText = bytes(combined) + kNonceBytes;
    int written = 0;
    int finalWritten = 0;
    // The steps depend on their order. The cipher is chosen first without a key, then the nonce
    // length is set, and only then are key and nonce read. The tag exists only after the final
    // step and goes right behind the ciphertext, which in GCM is as long as the plaintext.
    const bool sealed = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, bytes(*nonce)) == 1
        && EVP_EncryptUpdate(context.get(), cipherText, &written, bytes(plaintext), int(plaintext.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), cipherText + written, &finalWritten) == 1
        && written + finalWritten == plaintext.size()
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipherText + plaintext.size()) == 1;
    if (!sealed)
        return std::nullopt;
    return combined;
}

std::optional<QByteArray> openWith(const unsigned char *key, const QByteArray &combined)
{
    // Anything shorter cannot hold a nonce and a tag, and the length below would be negative.
    // Input of just the overhead stands for an empty plaintext.
    if (combined.size() < kSealOverheadBytes)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;

    const qsizetype length = combined.size() - kSealOverheadBytes;
    const unsigned char *nonce = bytes(combined);
    const unsigned char *cipherText = nonce + kNonceBytes;
    // A separate copy, because the control call takes a non-const pointer.
    QByteArray tag = combined.right(kTagBytes);
    QByteArray plaintext(length, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The update already writes plaintext, but only the final step compares the tag. That is why
    // the tag is set before it and nothing is returned until it succeeds.
    const bool opened = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key, nonce) == 1
        && EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, cipherText, int(length)) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) == 1;
    if (!opened) {
        // These bytes failed authentication or were never completed, so they must not reach the
        // caller.
        wipe(plaintext);
        return std::nullopt;
    }
    return plaintext;
}

bool verify(const QByteArray &publicKey, const unsigned char *message, size_t size, const QByteArray &signature)
{
    // Wrong lengths count as an invalid signature; the caller cannot tell them from a failed
    // check.
    if (publicKey.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(publicKey.constData()), size_t(publicKey.size())),
        EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument has to be null, because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 takes the whole message in one call, with no separate updates. The result is
    // compared with 1 because errors can be negative and would otherwise count as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()), message, size)
        == 1;
}

// Holds no state and only forwards to the functions above. An empty optional covers refused input
// as well as a library failure, with no reason given.
class Backend final : public CryptoBackend
{
public:
    std::optional<QByteArray> hkdfSha256Bytes(
        const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length) override
    {
        return hkdf(inputKeyMaterial, salt, info, length);
    }
    std::optional<QByteArray> seal(const unsigned char *key, const QByteArray &plaintext) override
    {
        return sealWith(key, plaintext);
    }
    std::optional<QByteArray> open(const unsigned char *key, const QByteArray &combined) override
    {
        return openWith(key, combined);
    }
    bool verifyEd25519(
        const QByteArray &publicKey, const unsigned char *message, size_t size, const QByteArray &signature) override
    {
        return verify(publicKey, message, size, signature);
    }
    std::optional<DhKeyPair> dhIetf1024KeyPair() override { return makeDhKeyPair(); }
    std::optional<QByteArray> dhIetf1024SessionKey(
        const QByteArray &privateKey, const QByteArray &peerPublicKey) override
    {
        return dhSessionKey(privateKey, peerPublicKey);
    }
    std::optional<QByteArray> aes128Cbc(
        bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in) override
    {
        return aes128CbcWith(encrypt, key, iv, in);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    // The module keeps ownership, and every call returns this same object.
    static Backend backend;
    return &backend;
}
