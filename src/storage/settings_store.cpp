/*
 * Keeps named settings files as in-memory maps of "section:key" entries that are opened, read or
 * written, then closed. The open visit lives in the context's SiniState, and an open must come
 * first: without a map, writes do nothing and reads give the fallback. Writes change only the map;
 * vrk_sini_close hands it to the file layer, and a map that could not be saved is held for the
 * next open of the same file. The encoding mode read at open decides whether values pass through
 * base64 and a per-entry Vigenère cipher or through base64 alone.
 */
#include "storage/settings_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/numbers.h"
#include "runtime/real_text.h"

namespace gx {

namespace {

constexpr std::string_view kReservedSection = "VRK_SINI";
constexpr std::string_view kReservedKey = "ENCODING";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string full_key(const SiniKey& section, const SiniKey& key) {
    std::string f;
    f.reserve(section.text().size() + 1 + key.text().size());
    f += section.text();
    f += ':';
    f += key.text();
    return f;
}

void debug(const SiniContext& ctx, std::string_view what, std::string_view f,
           std::string_view value) {
    if (ctx.state.vrk_sini_debug != 1) return;
    std::string line;
    line.reserve(what.size() + f.size() + 1 + value.size());
    line += what;
    line += f;
    line += '=';
    line += value;
    ctx.log.line(line);
}

void debug(const SiniContext& ctx, std::string_view what, std::string_view name) {
    if (ctx.state.vrk_sini_debug != 1) return;
    std::string line(what);
    line += name;
    ctx.log.line(line);
}

// A file problem goes to the log when it is new, not again at every visit while it lasts.
void report_fault(const SiniContext& ctx, std::string line) {
    if (ctx.state.reported_fault == line) return;
    ctx.log.line(line);
    ctx.state.reported_fault = std::move(line);
}

// Shared by the failure line and by report_saved, which recognises an earlier failure of this very
// file by this text. The two must stay identical or the recovery line is never logged.
std::string not_saved_prefix(const std::string& file) {
    return "CLOSE INI NOT SAVED: " + file + ": ";
}

void report_not_saved(const SiniContext& ctx, const std::string& file) {
    report_fault(ctx,
                 not_saved_prefix(file) + ctx.files.save_error() + "; the previous file is kept");
}

// A save reached the file: once after saves of it failed (a disk full no longer), say so.
void report_saved(const SiniContext& ctx, const std::string& file) {
    // rfind with position 0 is a starts-with test. Another remembered fault, such as an unreadable
    // file, is cleared without a recovery line.
    if (ctx.state.reported_fault.rfind(not_saved_prefix(file), 0) == 0)
        ctx.log.line("CLOSE INI SAVED AGAIN: " + file + ": saves reach the file again");
    ctx.state.reported_fault.clear();
}

// The per-entry cipher key: it depends on the full key, so a stored value only decodes under
// the entry it was written to.
const std::string& entry_key(const SiniContext& ctx, std::string_view f) {
    SiniState& s = ctx.state;
    // Far more than the game's entries: only a stray caller could fill it.
    constexpr std::size_t kMaxKept = 256;
    // Cached keys are valid for one mixin only, so a changed mixin empties the cache, as does
    // reaching the size limit. The returned reference points into the cache and must be used
    // before another call can clear it.
    if (s.entry_keys_mixin != s.vrk_ini_extra_key || s.entry_keys.size() >= kMaxKept) {
        s.entry_keys.clear();
        s.entry_keys_mixin = s.vrk_ini_extra_key;
    }
    auto it = s.entry_keys.find(f);
    if (it == s.entry_keys.end()) {
        std::string text(f);
        text += s.vrk_ini_extra_key;
        it = s.entry_keys.emplace(std::string(f), sha1_hex(text)).first;
    }
    return it->second;
}

int alphabet_index(char c) {
    const auto at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int printable_offset(char c) {
    // The cast keeps bytes above 127 from turning negative. After clamping, the result lies in 0
    // to 94, which the modulo 95 arithmetic of the cipher relies on: a newline gives 0, 'A' (65)
    // gives 33, and any byte from 126 up gives 94.
    const int code = static_cast<unsigned char>(c);
    return std::clamp(code, 32, 126) - 32;
}

}  // namespace

std::string sini_number_text(double value) {
    return num_to_text(value);
}

double sini_text_number(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Blanks and one leading plus are removed before parsing, so " +12 " reaches parse_real as
    // "12". Text that parse_real refuses counts as 0, not as an error.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    return parse_real(text, value) ? value : 0;
}

// Opening replaces any visit still open: its map is dropped unsaved, so each open needs its
// vrk_sini_close before the next one.
void vrk_sini_open(const SiniContext& ctx, std::string_view name) {
    SiniState& s = ctx.state;
    s.vrk_ini_extra_key = ctx.mixin;
    s.vrk_sini_file = name;
    s.vrk_sini_map.reset();
    s.vrk_sini_encoding = 1;
    s.vrk_sini_debug = 1;
    s.keep_file = false;
    if (s.held_map && s.held_file == s.vrk_sini_file) {
        // The last visit could not reach the file: go on from what it had.
        s.vrk_sini_map = std::move(s.held_map);
        s.keep_file = s.held_keep_file;
        // A moved-from optional still counts as filled. Without this reset, sini_flush would go on
        // believing that unsaved values are held.
        s.held_map.reset();
        // Entries of the reserved section are read as plain text whatever the mode, which is why
        // the mode can be fetched before it is known.
        s.vrk_sini_encoding = vrk_sini_read_real(ctx, kReservedSection, kReservedKey, 0);
        debug(ctx, "OPEN INI FOUND: ", s.vrk_sini_file);
        return;
    }
    // Only one map is ever held, so opening a different file lets the held one go.
    s.held_map.reset();
    MapRead found = ctx.files.read(s.vrk_sini_file);
    // An absent file leaves the mode at 1, so a new file is written with enciphered values from
    // the start.
    if (found.state != MapRead::State::absent) {
        s.vrk_sini_map = std::move(found.map);
        // Older files lack the reserved entry and so read as mode 0; an unreadable file too.
        s.vrk_sini_encoding = vrk_sini_read_real(ctx, kReservedSection, kReservedKey, 0);
        debug(ctx, "OPEN INI FOUND: ", s.vrk_sini_file);
    }
    if (!s.vrk_sini_map) {
        // Even an empty map marks the visit as open; the read and write functions test for its
        // presence.
        s.vrk_sini_map.emplace();
        debug(ctx, "OPEN INI NOT FOUND: ", s.vrk_sini_file);
    }
    if (found.state == MapRead::State::unreadable) {
        // It may hold every statistic of the player's past games: leave it be.
        s.keep_file = true;
        report_fault(ctx, "OPEN INI UNREADABLE: " + s.vrk_sini_file + ": " + found.reason +
                              "; playing on with defaults, the file is left as it is");
    } else if (found.state == MapRead::State::loaded) {
        s.reported_fault.clear();
    }
}

// Ends the visit: writes the mode entry, saves the map unless the file is to be left alone, and
// holds the map when nothing was saved. Calling it with no open visit does nothing.
void vrk_sini_close(const SiniContext& ctx) {
    SiniState& s = ctx.state;
    if (!s.vrk_sini_map) return;
    // The mode goes back as the number it was read as: two decimals would turn a stored
    // 1.0000003 (an old-form file) into 1 and make every value unreadable at the next open.
    std::string mode = sini_number_text(s.vrk_sini_encoding);
    if (sini_text_number(mode) != s.vrk_sini_encoding) mode = shortest_real(s.vrk_sini_encoding);
    vrk_sini_write_string(ctx, kReservedSection, kReservedKey, mode);
    bool reached_file = false;
    if (!s.keep_file) {
        reached_file = ctx.files.save(s.vrk_sini_file, *s.vrk_sini_map);
        if (reached_file) {
            report_saved(ctx, s.vrk_sini_file);
        } else {
            report_not_saved(ctx, s.vrk_sini_file);
        }
    }
    // This covers a failed save and also a file under keep_file, which is not even tried. In both
    // cases the values live on in memory, and held_keep_file makes sure that a later visit still
    // leaves an unreadable file alone.
    if (!reached_file) {
        s.held_map = std::move(s.vrk_sini_map);
        s.held_file = s.vrk_sini_file;
        s.held_keep_file = s.keep_file;
    }
    s.vrk_sini_map.reset();
    if (s.vrk_sini_debug == 1) ctx.log.line("CLOSE INI: ");
}

// Flushes the file named by the latest open, and does nothing if none was ever opened.
void sini_flush(const SiniContext& ctx) {
    const SiniState& s = ctx.state;
    if (s.vrk_sini_file.empty()) return;
    // The same lines as a close's: a failure already said is not said again.
    if (!ctx.files.flush(s.vrk_sini_file)) {
        // While a map is held, the file lacks the last visit's values, so a successful flush must
        // not clear the remembered fault; that is why the other branch checks held_map.
        report_not_saved(ctx, s.vrk_sini_file);
    } else if (!s.held_map) {
        report_saved(ctx, s.vrk_sini_file);
    }
}

void vrk_sini_write_string(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                           std::string_view value) {
    SiniState& s = ctx.state;
    if (!s.vrk_sini_map) return;
    const std::string f = full_key(section, key);
    std::string v(value);
    // Empty values are stored as they are in every mode, and vrk_sini_read_string returns them
    // before any decoding.
    if (!v.empty()) {
        // The reserved section stays plain text, because open has to read the mode from it before
        // it can decode anything else.
        if (section.text() == kReservedSection) {
            debug(ctx, "WRITE VRK_SINI: ", f, v);
        } else if (s.vrk_sini_encoding == 1) {
            debug(ctx, "WRITE VAL: ", f, v);
            // The value becomes base64 first so that each character is printable and survives the
            // cipher, then the enciphered text is encoded again. The reader must undo these three
            // steps in reverse order.
            v = vrk_sini_bytes_to_b64(
                vrk_sini_vigenere_ascii(vrk_sini_bytes_to_b64(v), entry_key(ctx, f), 1));
            debug(ctx, "WRITE ENCODED VAL: ", f, v);
        } else {
            debug(ctx, "OLD WRITE VAL: ", f, v);
            v = vrk_sini_bytes_to_b64(v);
            debug(ctx, "OLD WRITE VAL DECODED: ", f, v);
        }
    }
    s.vrk_sini_map->insert_or_assign(f, std::move(v));
}

// The fallback is returned as given when no visit is open or the entry is missing. An entry stored
// as an empty string counts as found and wins over the fallback.
std::string vrk_sini_read_string(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                                 std::string_view fallback) {
    SiniState& s = ctx.state;
    std::string r(fallback);
    if (!s.vrk_sini_map) return r;
    const std::string f = full_key(section, key);
    const auto it = s.vrk_sini_map->find(f);
    if (it == s.vrk_sini_map->end()) return r;
    r = it->second;
    if (r.empty()) return r;
    if (section.text() == kReservedSection) {
        debug(ctx, "READ VRK_SINI: ", f, r);
    } else if (s.vrk_sini_encoding == 1) {
        debug(ctx, "READ ENCODED: ", f, r);
        r = vrk_sini_b64_to_bytes(
            vrk_sini_vigenere_ascii(vrk_sini_b64_to_bytes(r), entry_key(ctx, f), 0));
        debug(ctx, "READ DECODED: ", f, r);
    } else {
        debug(ctx, "OLD READ ENCODED: ", f, r);
        r = vrk_sini_b64_to_bytes(r);
        debug(ctx, "OLD READ DECODED: ", f, r);
    }
    return r;
}

void vrk_sini_write_real(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                         double value) {
    vrk_sini_write_string(ctx, section, key, sini_number_text(value));
}

double vrk_sini_read_real(const SiniContext& ctx, const SiniKey& section, const SiniKey& key,
                          double fallback) {
    // The fallback travels as text too, so it comes back rounded just as a written value would.
    return sini_text_number(vrk_sini_read_string(ctx, section, key, sini_number_text(fallback)));
}

int vrk_sini_key_exists(const SiniContext& ctx, const SiniKey& section, const SiniKey& key) {
    const SiniState& s = ctx.state;
    if (!s.vrk_sini_map) return 0;
    return s.vrk_sini_map->contains(full_key(section, key)) ? 1 : 0;
}

void vrk_sini_key_delete(const SiniContext& ctx, const SiniKey& section, const SiniKey& key) {
    SiniState& s = ctx.state;
    if (!s.vrk_sini_map) return;
    s.vrk_sini_map->erase(full_key(section, key));
}

int vrk_sini_section_exists(const SiniContext& ctx, const SiniKey& section) {
    const SiniState& s = ctx.state;
    if (!s.vrk_sini_map) return 0;
    const std::string p = section.text() + ':';
    for (const auto& [f, value] : *s.vrk_sini_map) {
        if (f.find(p) != std::string::npos) return 1;
    }
    return 0;
}

int vrk_sini_section_delete(const SiniContext& ctx, const SiniKey& section) {
    SiniState& s = ctx.state;
    if (!s.vrk_sini_map) return 0;
    const std::string p = section.text() + ':';
    // Collected first, removed after the visit, so the walk never meets a removed entry.
    std::vector<std::string> doomed;
    for (const auto& [f, value] : *s.vrk_sini_map) {
        if (f.find(p) != std::string::npos) doomed.push_back(f);
    }
    for (const std::string& f : doomed) s.vrk_sini_map->erase(f);
    return 0;
}

std::string vrk_sini_vigenere_ascii(std::string_view text, std::string_view key, int direction) {
    // An empty key leaves the text unchanged, which also keeps the modulo by the key's length
    // below from dividing by zero.
    if (key.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size(); ++p) {
        const int c = printable_offset(text[p]);
        const int k = printable_offset(key[p % key.size()]);
        // With text 'N' (offset 46) and key 'a' (offset 65), enciphering gives 111 % 95 = 16, the
        // character '0'. Going back, 95 + 16 - 65 = 46 gives 'N' again; the added 95 keeps the
        // difference from going negative.
        const int o = direction != 0 ? (c + k) % 95 : (95 + c - k) % 95;
        out.push_back(static_cast<char>(o + 32));
    }
    return out;
}

std::string vrk_sini_bytes_to_b64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            // Missing octets count as 0 so that the bits present keep their places. The single
            // byte '5' (53) makes the group 0x350000, whose first two indices are 13 and 16,
            // giving "NQ" and then "==".
            const std::uint32_t octet = j < n ? static_cast<unsigned char>(bytes[i + j]) : 0;
            group = group << 8 | octet;
        }
        out.push_back(kAlphabet[group >> 18 & 63]);
        out.push_back(kAlphabet[group >> 12 & 63]);
        out.push_back(n > 1 ? kAlphabet[group >> 6 & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

std::string vrk_sini_b64_to_bytes(std::string_view b64) {
    // Characters outside the alphabet ("=" among them) are missing; a missing first or second
    // character counts as 0, a missing third or fourth drops its octet.
    std::string out;
    out.reserve(b64.size() / 4 * 3 + 3);
    // Positions past the end read as -1, the same as characters outside the alphabet, so input
    // whose length is not a multiple of four still decodes.
    auto at = [&](std::size_t i) { return i < b64.size() ? alphabet_index(b64[i]) : -1; };
    for (std::size_t i = 0; i < b64.size(); i += 4) {
        const int a = std::max(at(i), 0);
        const int b = std::max(at(i + 1), 0);
        const int c = at(i + 2);
        const int d = at(i + 3);
        // For "NQ==", a is 13 and b is 16, so this gives 52 | 1 = 53, the byte '5'; c and d are -1
        // and add nothing. In the next two octets the mask with 255 drops the bits that the octet
        // before has already used.
        out.push_back(static_cast<char>(((a << 2) & 255) | (b >> 4)));
        if (c >= 0) out.push_back(static_cast<char>(((b << 4) & 255) | (c >> 2)));
        if (d >= 0) out.push_back(static_cast<char>(((std::max(c, 0) << 6) & 255) | d));
    }
    return out;
}

}  // namespace gx
