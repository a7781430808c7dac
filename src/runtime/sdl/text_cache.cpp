/*
 * Turns text into lines and lines into textures, keeping both between draws. The caller sets the
 * draw count and makes sure of the base font, asks for a layout, then fetches a texture for each
 * line at the raster size it wants. Layouts are measured at one fixed size, so line breaks do not
 * depend on the size drawn. Each use stamps an entry with the draw count, by which the sweep finds
 * stale ones. Textures belong to the renderer passed in, which is not part of the key: use one
 * renderer per cache, and destroy the cache before it.
 */
#include "runtime/sdl/text_cache.h"

#include <algorithm>
#include <cstdio>

#include "runtime/assets.h"
#include "runtime/draw_list.h"

namespace gx::sdl {

namespace {
constexpr int kMaxOpenFonts = 8;
// Draws a cached text or layout may go unused before it's dropped.
constexpr std::uint64_t kTextKeepDraws = 90;
}  // namespace

TextCache::TextCache() {
    if (!library_) std::fprintf(stderr, "renderer: FreeType did not start, texts are skipped\n");
}

TextCache::~TextCache() {
    for (auto& [k, l] : lines_)
        if (l.tex) SDL_DestroyTexture(l.tex);
}

std::unique_ptr<LineFont> TextCache::open_font(int px, std::string& error) {
    return LineFont::open(library_, embedded_asset("fonts/default.otf"), px, error);
}

// A failed open is tried again on the next call; only the message is limited to once. A library
// that did not start was already reported by the constructor.
bool TextCache::ensure_base_font() {
    if (base_font_) return true;
    if (!library_) return false;
    std::string error;
    base_font_ = open_font(kFontPixelSize, error);
    if (!base_font_ && !warned_font_) {
        warned_font_ = true;
        std::fprintf(stderr, "renderer: no font, texts are skipped: %s\n", error.c_str());
    }
    return base_font_ != nullptr;
}

// The pointer is good only until a later call evicts that font, so use it at once and don't store
// it.
LineFont* TextCache::font(int px) {
    // Lines drawn at the size layouts are measured at share the measuring face.
    if (px == kFontPixelSize && base_font_) return base_font_.get();
    auto it = fonts_.find(px);
    if (it != fonts_.end()) {
        it->second.used = draws_;
        return it->second.font.get();
    }
    // Fonts are limited by number, not age: a ninth size pushes out the one unused for longest.
    // The base font is held apart and doesn't count.
    if (static_cast<int>(fonts_.size()) >= kMaxOpenFonts) {
        auto old = std::min_element(fonts_.begin(), fonts_.end(), [](const auto& x, const auto& y) {
            return x.second.used < y.second.used;
        });
        fonts_.erase(old);
    }
    std::string error;
    std::unique_ptr<LineFont> f = open_font(px, error);
    if (!f) return nullptr;
    return (fonts_[px] = {std::move(f), draws_}).font.get();
}

double TextCache::base_width(const std::string& s) {
    // An empty line needs no font; any other text dereferences the base font, so
    // ensure_base_font() must have succeeded.
    if (s.empty()) return 0;
    return base_font_->measure(s).w;
}

// Greedy: words join the line while the whole candidate still fits. With a wrap of 100, if "one
// two" is 70 wide and "one two three" 130, the lines are "one two" and "three". Repeated spaces
// give empty words, which keeps the spaces, and an empty paragraph still adds one blank line.
void TextCache::wrap_paragraph(const std::string& para, double wrap, Layout& lay) {
    std::string cur;
    bool first = true;
    std::size_t p = 0;
    while (true) {
        std::size_t sp = para.find(' ', p);
        std::string word = para.substr(p, sp == std::string::npos ? sp : sp - p);
        if (first) {
            cur = word;
            first = false;
        } else {
            std::string cand = cur + ' ' + word;
            // The empty check stops a leading space followed by an overlong word from producing a
            // blank line first.
            if (!cur.empty() && base_width(cand) > wrap) {
                lay.lines.push_back(cur);
                cur = word;
            } else {
                cur = std::move(cand);
            }
        }
        if (sp == std::string::npos) break;
        p = sp + 1;
    }
    lay.lines.push_back(cur);
}

const TextCache::Layout& TextCache::layout(std::string_view text, double wrap) {
    // All negative wraps mean no wrapping, so they share one key. The number never contains the
    // separator, so the text may hold any characters without keys running together.
    std::string key = std::to_string(wrap < 0 ? -1.0 : wrap);
    key += '\x1f';
    key += text;
    auto it = layouts_.find(key);
    if (it != layouts_.end()) {
        it->second.used = draws_;
        return it->second;
    }
    Layout lay;
    lay.used = draws_;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string para(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        // Text with CRLF line ends would otherwise keep the carriage return as part of the line.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (wrap < 0)
            lay.lines.push_back(para);
        else
            wrap_paragraph(para, wrap, lay);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (const auto& l : lay.lines) lay.w = std::max(lay.w, base_width(l));
    // The reference survives later insertions, since unordered_map doesn't move its elements, but
    // not a sweep that drops the entry.
    return layouts_.emplace(std::move(key), std::move(lay)).first->second;
}

const TextCache::LineTex* TextCache::line_texture(SDL_Renderer* r, const std::string& line,
                                                  int px) {
    std::string key = std::to_string(px);
    key += '\x1f';
    key += line;
    auto it = lines_.find(key);
    if (it != lines_.end()) {
        it->second.used = draws_;
        // An entry without a texture is a remembered failure; using it refreshes its age too, so
        // it is retried only after it has been swept.
        return it->second.tex ? &it->second : nullptr;
    }
    LineTex lt;
    lt.used = draws_;
    if (LineFont* f = font(px)) {
        LineFont::Size size;
        std::vector<std::uint32_t> px_data = f->render(line, size);
        if (!px_data.empty()) {
            lt.tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       size.w, size.h);
            if (lt.tex) {
                SDL_UpdateTexture(lt.tex, nullptr, px_data.data(), size.w * 4);
                SDL_SetTextureBlendMode(lt.tex, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(lt.tex, SDL_ScaleModeLinear);
                lt.w = size.w;
                lt.h = size.h;
            }
        }
    }
    // A failed line is remembered too, so it isn't retried every frame.
    auto& slot = lines_.emplace(std::move(key), lt).first->second;
    return slot.tex ? &slot : nullptr;
}

void TextCache::sweep() {
    if (draws_ % 32 != 0) return;
    for (auto it = lines_.begin(); it != lines_.end();) {
        // An entry last used at draw 5 goes at draw 96, since 95 < 96; one used at draw 6 stays
        // until the sweep at 128.
        if (it->second.used + kTextKeepDraws < draws_) {
            if (it->second.tex) SDL_DestroyTexture(it->second.tex);
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(layouts_,
                  [&](const auto& kv) { return kv.second.used + kTextKeepDraws < draws_; });
}

}  // namespace gx::sdl
