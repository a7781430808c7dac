#pragma once
// The settings store: a sectioned settings file whose values are encoded one by one and whose
// whole map is saved through the runtime's secure map file. Used in short visits: open, a few
// reads and writes, close, all inside one event handler.
#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "build_config.h"
#include "runtime/debug_log.h"
#include "runtime/secure_map.h"

namespace gx {

// The store's state, held by the game between visits.
struct SiniState {
    std::string vrk_sini_file;
    std::optional<StringMap> vrk_sini_map;  // present while the store is open
    double vrk_sini_encoding = 0;           // 1 = enciphered values, anything else = plain Base64
    int vrk_sini_debug = 0;
    std::string vrk_ini_extra_key;  // the cipher key mix-in, set at every open

    // A file that could not be read is never saved over: this visit keeps its map in memory.
    bool keep_file = false;
    // The map of a visit that could not reach its file (the file unreadable, or the save
    // failed), for the next visit of the same file, so that a launch keeps its statistics.
    std::optional<StringMap> held_map;
    std::string held_file;
    bool held_keep_file = false;
    // The last file problem logged: a lasting one is logged once, not at every visit.
    std::string reported_fault;
    // Each entry's cipher key, a digest of the entry and the mix-in: the same few entries are
    // read and written at every visit. Made under `entry_keys_mixin`.
    std::map<std::string, std::string, std::less<>> entry_keys;
    std::string entry_keys_mixin;
};

// What a store operation works on. The mix-in must stay the same for every build that reads
// the same files.
struct SiniContext {
    SiniState& state;
    SecureMapFiles& files;
    DebugLog& log;
    std::string_view mixin = build::store_mixin;
};

// The game's text form of a number: whole numbers without a decimal point, others with two
// decimals ("3", "-2", "0.50").
std::string sini_number_text(double value);
// The number a stored text stands for; any text that is not a finite number gives 0.
double sini_text_number(std::string_view text);

// A section or key: a text, or a number in its text form.
class SiniKey {
public:
    SiniKey(std::string_view text) : text_(text) {}
    SiniKey(const char* text) : text_(text) {}
    SiniKey(const std::string& text) : text_(text) {}
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
        SiniKey(T number)
        : text_(sini_number_text(static_cast<double>(number))) {}

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

void vrk_sini_open(const SiniContext& ctx, std::string_view name);
void vrk_sini_close(const SiniContext& ctx);
// Waits until the last visited file's saves are on disk, for the end of a launch: a save that
// failed and was not yet logged (the files may be written behind the game's back) is logged
// now, once, as a close would log it.
void sini_flush(const SiniContext& ctx);

void vrk_sini_write_string(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                           std::string_view value);
std::string vrk_sini_read_string(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                                 std::string_view fallback);
void vrk_sini_write_real(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                         double value);
double vrk_sini_read_real(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                          double fallback);

// 1 when present, else 0.
int vrk_sini_key_exists(const SiniContext& ctx, const SiniKey& section, const SiniKey& key);
void vrk_sini_key_delete(const SiniContext& ctx, const SiniKey& section, const SiniKey& key);
// A section holds every entry whose full key contains "<section>:" anywhere.
int vrk_sini_section_exists(const SiniContext& ctx, const SiniKey& section);
// Always 0.
int vrk_sini_section_delete(const SiniContext& ctx, const SiniKey& section);

// The store's encoding steps. Vigenère over printable ASCII (32..126); direction nonzero
// enciphers, 0 deciphers. An empty key leaves the text as it is.
std::string vrk_sini_vigenere_ascii(std::string_view text, std::string_view key, int direction);
std::string vrk_sini_bytes_to_b64(std::string_view bytes);
// Accepts input without its closing "=" characters.
std::string vrk_sini_b64_to_bytes(std::string_view b64);

}  // namespace gx
