// The Secret Service transport's primitives, against published vectors and each other.
#include "platform/Crypto.h"

#include <gtest/gtest.h>

// Checks the key agreement and the cipher separately, passing nothing from one test to the next.
// Fresh random pairs can only be compared with each other, so fixed inputs pin the exact derived
// bytes and the ciphertext. Results are tested for presence before being dereferenced, and refused
// input is expected to give an empty result.
TEST(CryptoSecretTransport, BothSidesOfTheKeyExchangeDeriveTheSameKeyAndOutsidersDoNot)
{
    const auto client = Crypto::dhIetf1024KeyPair();
    const auto service = Crypto::dhIetf1024KeyPair();
    const auto outsider = Crypto::dhIetf1024KeyPair();
    ASSERT_TRUE(client && service && outsider);
    // An upper bound, since a number below the 1024-bit prime needs at most 128 bytes and may need
    // fewer.
    EXPECT_LE(client->publicKey.size(), 128);
    EXPECT_NE(client->publicKey, service->publicKey);

    const auto clientKey = Crypto::dhIetf1024SessionKey(client->privateKey, service->publicKey);
    const auto serviceKey = Crypto::dhIetf1024SessionKey(service->privateKey, client->publicKey);
    ASSERT_TRUE(clientKey && serviceKey);
    EXPECT_EQ(clientKey->size(), 16);
    EXPECT_EQ(*clientKey, *serviceKey);
    EXPECT_NE(Crypto::dhIetf1024SessionKey(outsider->privateKey, service->publicKey), clientKey);
}

// The shared value is padded to the prime's 128 bytes before HKDF, as other clients do.
TEST(CryptoSecretTransport, TheSharedValueIsPaddedAndPeerValuesAnOnlookerKnowsAreRefused)
{
    const QByteArray two("\x02", 1);
    // The input to HKDF is thus 127 zero bytes and then 04; hashing the bare byte 04 would give
    // another key.
    EXPECT_EQ(Crypto::dhIetf1024SessionKey(two, two)->toHex(), "3677030fa931afadb2e6510f35e79879"); // 2^2 = 4

    const QByteArray prime = QByteArray::fromHex("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
                                                 "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                                                 "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
                                                 "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                                                 "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                                                 "FFFFFFFFFFFFFFFF");
    QByteArray primeMinusOne = prime;
    // The prime ends in FF, so subtracting one changes the last byte alone.
    primeMinusOne[127] = char(0xFE);
    // These peers fix the shared value whatever the private key: 0 and the prime give 0, 1 gives
    // 1, and prime - 1 gives 1 or prime - 1 (here, squared, 1).
    for (const QByteArray &peer : {QByteArray(), QByteArray("\x00", 1), QByteArray("\x01", 1), primeMinusOne, prime})
        EXPECT_FALSE(Crypto::dhIetf1024SessionKey(two, peer)) << peer.toHex().toStdString();
}

// NIST SP 800-38A, F.2.1 (first block), followed by the padding block PKCS#7 adds.
TEST(CryptoSecretTransport, AesCbcMatchesThePublishedVectorAndRefusesBadPadding)
{
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plaintext = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const auto sealed = Crypto::aes128CbcEncrypt(key, iv, plaintext);
    ASSERT_TRUE(sealed);
    // A plaintext that fills its block still gains a whole block of padding: 16 + 16 = 32.
    EXPECT_EQ(sealed->size(), 32);
    EXPECT_EQ(sealed->left(16).toHex(), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(Crypto::aes128CbcDecrypt(key, iv, *sealed), plaintext);

    EXPECT_EQ(Crypto::aes128CbcEncrypt(key, iv, QByteArray())->size(), 16) << "an empty secret is one padding block";
    // The first block decrypts to the plaintext, whose last byte 2a (42) exceeds the largest
    // padding length, 16.
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(key, iv, sealed->left(16))) << "no valid padding";
    // 20 bytes is not a whole number of 16-byte blocks.
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(key, iv, sealed->left(20)));
    EXPECT_FALSE(Crypto::aes128CbcEncrypt(key.left(15), iv, plaintext));
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(key, iv.left(8), *sealed));
}
