// The crypto module's backend (BackendModule): libcrypto, mapped only when a key is derived,
// a box sealed or opened, a signature checked or the secret transport set up. As Crypto's
// functions of the same names; keys cross as their bytes.
#pragma once

#include "platform/BackendModule.h"
#include "platform/Crypto.h"

#include <QByteArray>
#include <optional>

class CryptoBackend
{
public:
    static constexpr auto kModule = "crypto";

    virtual ~CryptoBackend() = default;
    virtual std::optional<QByteArray> hkdfSha256Bytes(
        const QByteArray &inputKeyMaterial, const QByteArray &salt, const QByteArray &info, int length)
        = 0;
    // `key` is Crypto::SymmetricKey::kSizeBytes long.
    virtual std::optional<QByteArray> seal(const unsigned char *key, const QByteArray &plaintext) = 0;
    virtual std::optional<QByteArray> open(const unsigned char *key, const QByteArray &combined) = 0;
    virtual bool verifyEd25519(
        const QByteArray &publicKey, const unsigned char *message, size_t size, const QByteArray &signature)
        = 0;
    virtual std::optional<Crypto::DhKeyPair> dhIetf1024KeyPair() = 0;
    virtual std::optional<QByteArray> dhIetf1024SessionKey(
        const QByteArray &privateKey, const QByteArray &peerPublicKey)
        = 0;
    virtual std::optional<QByteArray> aes128Cbc(
        bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in)
        = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static CryptoBackend *shared() { return BackendModule::load<CryptoBackend>(); }
};
