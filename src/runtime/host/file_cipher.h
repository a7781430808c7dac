#pragma once
// The cryptography under the secure map file, kept apart from its file format: AES-256-GCM,
// SHA-1 and secure random bytes, from mbed TLS in every build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gx::cipher {

using Key = std::array<std::uint8_t, 32>;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// Fills `out` from the system's secure random source; false when it has none to give.
bool random_bytes(std::uint8_t* out, std::size_t size);

// Overwrites memory that held a key or plain text, in a way the compiler cannot leave out.
void wipe(void* data, std::size_t size);

// AES-256-GCM: `plain` (`size` bytes) enciphered into `out` (as many bytes), `aad` authenticated
// alongside, the tag into `tag`.
bool seal(const Key& key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aad_size,
          const std::uint8_t* plain, std::size_t size, std::uint8_t* out, std::uint8_t* tag);
// The reverse; false (and nothing usable in `out`) when the tag does not match.
bool open(const Key& key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aad_size,
          const std::uint8_t* sealed, std::size_t size, const std::uint8_t* tag, std::uint8_t* out);

// The SHA-1 digest of `text` in lower-case hexadecimal.
std::string sha1_hex(std::string_view text);

}  // namespace gx::cipher
