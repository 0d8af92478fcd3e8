/*
 * Computes SHA-256 through the Windows CNG library or OpenSSL, behind one class whose State holds
 * the library's handles. The constructor starts a digest, update feeds it bytes in as many calls
 * as wanted, and hexDigest finishes it, after which the object takes no more data. The static of
 * does all three for one buffer.
 */
#include "host/info/sha256.h"

#include <stdexcept>

#if defined(_WIN32)
// <windows.h> first: <bcrypt.h> needs its types.
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace {
// Two digits per byte, high half first: 0xA7 gives "a7" and 0x0F gives "0f".
std::string toHex(const uint8_t* digest, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(2 * size, '0');
    for (size_t i = 0; i < size; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    return hex;
}
}  // namespace

#if defined(_WIN32)
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash goes before the provider it was made from. If the constructor throws, this still
    // runs, as state_ is already built; the null checks cover handles not yet obtained.
    ~State()
    {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0)
        throw std::runtime_error("SHA-256 is not available");
}

void Sha256::update(const uint8_t* data, size_t size)
{
    while (size > 0) {
        // The library takes a 32-bit length, so larger data goes in pieces of at most 1 GiB: 2.5
        // GiB makes three calls.
        const ULONG n = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(data), n, 0);
        data += n;
        size -= n;
    }
}

std::string Sha256::hexDigest()
{
    uint8_t digest[32];
    BCryptFinishHash(state_->hash, digest, sizeof digest, 0);
    return toHex(digest, sizeof digest);
}
#else
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

void Sha256::update(const uint8_t* data, size_t size)
{
    if (size > 0) EVP_DigestUpdate(state_->context, data, size);
}

std::string Sha256::hexDigest()
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->context, digest, &size);
    return toHex(digest, size);
}
#endif

// Defined here because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

std::string Sha256::of(const uint8_t* data, size_t size)
{
    Sha256 hash;
    hash.update(data, size);
    return hash.hexDigest();
}
