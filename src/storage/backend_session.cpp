#include "storage/backend_session.h"

#include "storage/settings_store.h"

namespace gx {

namespace {

// The store's reserved entry says its values are enciphered; the token is one such value.
constexpr std::string_view kEncodingEntry = "VRK_SINI:ENCODING";
constexpr std::string_view kTokenEntry = "backend:session_token";

std::string entry_cipher_key(std::string_view entry, std::string_view mixin) {
    std::string text(entry);
    text += mixin;
    return sha1_hex(text);
}

}  // namespace

StoreBackendSession::StoreBackendSession(SecureMapFiles& files, std::string_view mixin,
                                         std::string name)
    : files_(files), mixin_(mixin), name_(std::move(name)) {}

std::optional<std::string> StoreBackendSession::load() {
    std::lock_guard lock(mutex_);
    if (!files_.exists(name_)) return std::nullopt;
    std::optional<StringMap> map = files_.load(name_);
    if (!map) return std::nullopt;
    auto encoding = map->find(std::string(kEncodingEntry));
    auto token = map->find(std::string(kTokenEntry));
    if (encoding == map->end() || encoding->second != "1" || token == map->end() ||
        token->second.empty())
        return std::nullopt;
    return vrk_sini_b64_to_bytes(vrk_sini_vigenere_ascii(vrk_sini_b64_to_bytes(token->second),
                                                         entry_cipher_key(kTokenEntry, mixin_), 0));
}

bool StoreBackendSession::save(const std::string& token) {
    std::lock_guard lock(mutex_);
    StringMap map;
    map.emplace(kEncodingEntry, "1");
    map.emplace(kTokenEntry,
                vrk_sini_bytes_to_b64(vrk_sini_vigenere_ascii(
                    vrk_sini_bytes_to_b64(token), entry_cipher_key(kTokenEntry, mixin_), 1)));
    return files_.save(name_, map);
}

void StoreBackendSession::forget() {
    std::lock_guard lock(mutex_);
    files_.remove(name_);
}

}  // namespace gx
