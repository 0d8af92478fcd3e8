// SHA-256 digests in lower-case hex, from the platform's cryptography library.
#ifndef HOST_INFO_SHA256_H
#define HOST_INFO_SHA256_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const uint8_t* data, size_t size);
    std::string hexDigest();  // ends the digest

    static std::string of(const uint8_t* data, size_t size);

private:
    struct State;
    std::unique_ptr<State> state_;
};

#endif
