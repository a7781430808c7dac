/*
 * Keeps two kinds of saved sign-in data, a backend session token and a leaderboard account, each
 * in its own map file. A save builds a new map with the encoding marker and sealed values; a load
 * accepts the file only through load_sealed and then opens each value under the entry name it was
 * sealed with. Each public method holds its object's mutex throughout, so calls on one object from
 * several threads take turns.
 */
#include "storage/backend_session.h"

#include "storage/settings_store.h"

namespace gx {

namespace {

// The store's reserved entry says its values are enciphered; every secret is one such value,
// enciphered under its own entry ("section:key") as the store does.
constexpr std::string_view kEncodingEntry = "VRK_SINI:ENCODING";
constexpr std::string_view kTokenEntry = "backend:session_token";

// The same derivation as entry_key in the settings store: SHA-1 hex of the entry name followed by
// the mixin. Renaming an entry or changing the mixin makes values already on disk decode to
// garbage.
std::string entry_cipher_key(std::string_view entry, std::string_view mixin) {
    std::string text(entry);
    text += mixin;
    return sha1_hex(text);
}

std::string seal_value(std::string_view entry, const std::string& value, std::string_view mixin) {
    // The inner base64 is needed because the Vigenère step handles only codes 32 to 126 and clamps
    // the rest, which would lose bytes of the raw value.
    return vrk_sini_bytes_to_b64(
        vrk_sini_vigenere_ascii(vrk_sini_bytes_to_b64(value), entry_cipher_key(entry, mixin), 1));
}

std::string open_value(std::string_view entry, const std::string& sealed, std::string_view mixin) {
    // Undoes seal_value from the outside in; direction 0 subtracts the key that direction 1 added.
    return vrk_sini_b64_to_bytes(
        vrk_sini_vigenere_ascii(vrk_sini_b64_to_bytes(sealed), entry_cipher_key(entry, mixin), 0));
}

// The map of a saved file, when it is one of ours.
std::optional<StringMap> load_sealed(SecureMapFiles& files, const std::string& name) {
    if (!files.exists(name)) return std::nullopt;
    std::optional<StringMap> map = files.load(name);
    if (!map) return std::nullopt;
    // The marker is stored in the clear and compared as text, so it must be written as exactly
    // "1". A missing file, a failed load and a missing marker all give the caller the same
    // nullopt.
    auto encoding = map->find(std::string(kEncodingEntry));
    if (encoding == map->end() || encoding->second != "1") return std::nullopt;
    return map;
}

}  // namespace

StoreBackendSession::StoreBackendSession(SecureMapFiles& files, std::string_view mixin,
                                         std::string name)
    : files_(files), mixin_(mixin), name_(std::move(name)) {}

std::optional<std::string> StoreBackendSession::load() {
    std::lock_guard lock(mutex_);
    std::optional<StringMap> map = load_sealed(files_, name_);
    if (!map) return std::nullopt;
    auto token = map->find(std::string(kTokenEntry));
    // An empty token passes through seal_value as an empty string, so saving "" reads back as no
    // session.
    if (token == map->end() || token->second.empty()) return std::nullopt;
    return open_value(kTokenEntry, token->second, mixin_);
}

bool StoreBackendSession::save(const std::string& token) {
    std::lock_guard lock(mutex_);
    StringMap map;
    map.emplace(kEncodingEntry, "1");
    map.emplace(kTokenEntry, seal_value(kTokenEntry, token, mixin_));
    return files_.save(name_, map);
}

void StoreBackendSession::forget() {
    std::lock_guard lock(mutex_);
    files_.remove(name_);
}

namespace {

// The account's entries; the display name is kept enciphered like the rest.
constexpr std::string_view kUsernameEntry = "leaderboard:username";
constexpr std::string_view kPasswordEntry = "leaderboard:password";
constexpr std::string_view kAccountTokenEntry = "leaderboard:session_token";
constexpr std::string_view kUserIdEntry = "leaderboard:user_id";
constexpr std::string_view kNameEntry = "leaderboard:name";

}  // namespace

StoreLeaderboardAccount::StoreLeaderboardAccount(SecureMapFiles& files, std::string_view mixin,
                                                 std::string name)
    : files_(files), mixin_(mixin), name_(std::move(name)) {}

std::optional<LeaderboardAccount> StoreLeaderboardAccount::load() {
    std::lock_guard lock(mutex_);
    std::optional<StringMap> map = load_sealed(files_, name_);
    if (!map) return std::nullopt;
    auto get = [&](std::string_view entry) -> std::string {
        // A missing or empty entry reads as an empty string, so the token, user id and name may be
        // absent without failing the load.
        auto it = map->find(std::string(entry));
        return it == map->end() || it->second.empty() ? std::string()
                                                      : open_value(entry, it->second, mixin_);
    };
    LeaderboardAccount a;
    a.username = get(kUsernameEntry);
    a.password = get(kPasswordEntry);
    a.session_token = get(kAccountTokenEntry);
    a.user_id = get(kUserIdEntry);
    a.name = get(kNameEntry);
    // Without its user name and password an account cannot be had back.
    if (a.username.empty() || a.password.empty()) return std::nullopt;
    return a;
}

bool StoreLeaderboardAccount::save(const LeaderboardAccount& a) {
    std::lock_guard lock(mutex_);
    StringMap map;
    map.emplace(kEncodingEntry, "1");
    auto put = [&](std::string_view entry, const std::string& value) {
        // Empty fields get no entry at all, and load turns the gap back into an empty string. As
        // the map starts out new, a field cleared since the last save does not linger in it.
        if (!value.empty()) map[std::string(entry)] = seal_value(entry, value, mixin_);
    };
    put(kUsernameEntry, a.username);
    put(kPasswordEntry, a.password);
    put(kAccountTokenEntry, a.session_token);
    put(kUserIdEntry, a.user_id);
    put(kNameEntry, a.name);
    return files_.save(name_, map);
}

void StoreLeaderboardAccount::forget() {
    std::lock_guard lock(mutex_);
    files_.remove(name_);
}

}  // namespace gx
