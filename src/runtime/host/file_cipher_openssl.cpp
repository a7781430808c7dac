/*
 * Implements the functions of file_cipher.h on OpenSSL's EVP interface, with the same signatures
 * as the mbed TLS source, so a program can link only one of the two. Sealing and opening each use
 * a fresh context and feed it in a fixed order: key and nonce, additional data, text, then the tag
 * step.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <limits>
#include <memory>

#include "runtime/host/file_cipher.h"

namespace gx::cipher {

namespace {

// Lets unique_ptr free the context on every way out, the early returns included.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// OpenSSL takes these lengths as int. Anything longer is refused before the casts, which would
// otherwise change its value.
constexpr std::size_t kMaxChunk = static_cast<std::size_t>(std::numeric_limits<int>::max());

}  // namespace

bool random_bytes(std::uint8_t* out, std::size_t size) {
    // RAND_bytes can report failure as 0 or as a negative number, so only 1 counts as success.
    return size <= kMaxChunk && RAND_bytes(out, static_cast<int>(size)) == 1;
}

void wipe(void* data, std::size_t size) {
    OPENSSL_cleanse(data, size);
}

bool seal(const Key& key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aad_size,
          const std::uint8_t* plain, std::size_t size, std::uint8_t* out, std::uint8_t* tag) {
    if (size > kMaxChunk || aad_size > kMaxChunk) return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // A null output pointer marks the input as additional data: authenticated, not enciphered. The
    // nonce length is not set because OpenSSL's GCM default is 12 bytes, the same as kNonceSize.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(aad_size)) != 1) {
        return false;
    }
    // An empty text skips this step and still gets a tag, which then covers the additional data
    // alone.
    if (size > 0 && EVP_EncryptUpdate(ctx.get(), out, &len, plain, static_cast<int>(size)) != 1)
        return false;
    // The tag exists only after the final step. GCM adds no padding, so the output is exactly
    // `size` bytes and the final step adds none.
    return EVP_EncryptFinal_ex(ctx.get(), out + size, &len) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

bool open(const Key& key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aad_size,
          const std::uint8_t* sealed, std::size_t size, const std::uint8_t* tag,
          std::uint8_t* out) {
    if (size > kMaxChunk || aad_size > kMaxChunk) return false;
    // GCM_SET_TAG takes a non-const pointer; keep a copy rather than cast const away.
    std::array<std::uint8_t, kTagSize> tag_copy;
    std::copy(tag, tag + kTagSize, tag_copy.begin());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(aad_size)) != 1) {
        return false;
    }
    // This puts plain text in `out` before the tag has been checked; it counts only once the final
    // step below succeeds.
    if (size > 0 && EVP_DecryptUpdate(ctx.get(), out, &len, sealed, static_cast<int>(size)) != 1)
        return false;
    // The expected tag must be set first, as the final step is what compares it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag_copy.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + size, &len) != 1) {
        OPENSSL_cleanse(out, size);
        return false;
    }
    return true;
}

std::string sha1_hex(std::string_view text) {
    // Looked up once: by name at every call, the library's lookup cost more than the digest of
    // the store's short keys, a few of which every store visit takes.
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed lookup of SHA-1 is kept like a good one, so every later call then returns an empty
    // string too.
    if (!sha1 || EVP_Digest(text.data(), text.size(), digest, &size, sha1, nullptr) != 1) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // `size` is what the digest call reported: 20 bytes for SHA-1, hence 40 characters.
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace gx::cipher
