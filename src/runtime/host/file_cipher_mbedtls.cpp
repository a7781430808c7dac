// The secure map file's cryptography, from mbed TLS; random bytes from the system's secure
// source through getentropy (in the browser, crypto.getRandomValues behind it).
#include <mbedtls/gcm.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha1.h>
#include <unistd.h>

#include "runtime/host/file_cipher.h"

namespace gx::cipher {

namespace {

// Owns one GCM context with its key set, for the length of one seal or open. Copying is barred
// because two copies would free the same inner memory. Check ok() before using get().
class Gcm {
public:
    explicit Gcm(const Key& key) {
        // Must come before setkey: the destructor frees the context even when the key was refused,
        // and that needs an initialised one.
        mbedtls_gcm_init(&ctx_);
        // The key length is given in bits: 32 bytes are 256.
        ok_ = mbedtls_gcm_setkey(&ctx_, MBEDTLS_CIPHER_ID_AES, key.data(), 256) == 0;
    }
    ~Gcm() { mbedtls_gcm_free(&ctx_); }
    Gcm(const Gcm&) = delete;
    Gcm& operator=(const Gcm&) = delete;
    bool ok() const { return ok_; }
    mbedtls_gcm_context* get() { return &ctx_; }

private:
    mbedtls_gcm_context ctx_;
    bool ok_ = false;
};

}  // namespace

bool random_bytes(std::uint8_t* out, std::size_t size) {
    // getentropy gives at most 256 bytes a call.
    while (size > 0) {
        // For 600 bytes the calls ask for 256, 256 and 88. If one fails, the earlier part of `out`
        // is already filled and must not be used.
        const std::size_t n = size < 256 ? size : 256;
        if (getentropy(out, n) != 0) return false;
        out += n;
        size -= n;
    }
    return true;
}

void wipe(void* data, std::size_t size) {
    mbedtls_platform_zeroize(data, size);
}

bool seal(const Key& key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aad_size,
          const std::uint8_t* plain, std::size_t size, std::uint8_t* out, std::uint8_t* tag) {
    Gcm gcm(key);
    // A context without its key never reaches the cipher. The nonce is the caller's to choose, and
    // GCM needs a different one for each message under the same key.
    return gcm.ok() &&
           mbedtls_gcm_crypt_and_tag(gcm.get(), MBEDTLS_GCM_ENCRYPT, size, nonce, kNonceSize, aad,
                                     aad_size, plain, out, kTagSize, tag) == 0;
}

bool open(const Key& key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aad_size,
          const std::uint8_t* sealed, std::size_t size, const std::uint8_t* tag,
          std::uint8_t* out) {
    Gcm gcm(key);
    if (gcm.ok() && mbedtls_gcm_auth_decrypt(gcm.get(), size, nonce, kNonceSize, aad, aad_size, tag,
                                             kTagSize, sealed, out) == 0) {
        return true;
    }
    // Reached on every failure, a refused key included, so `out` must have room for `size` bytes
    // even then.
    mbedtls_platform_zeroize(out, size);
    return false;
}

std::string sha1_hex(std::string_view text) {
    unsigned char digest[20];
    if (mbedtls_sha1_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         digest) != 0) {
        // An empty string marks failure; a real digest gives 40 characters.
        return {};
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // High half first: the byte 0x3f becomes "3", then "f".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

}  // namespace gx::cipher
