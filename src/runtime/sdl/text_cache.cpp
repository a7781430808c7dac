/*
 * Turns text into lines and lines into textures, keeping both results in maps stamped with the
 * draw count of their last use. Layouts are measured with the base font alone, so
 * ensure_base_font() must have succeeded before layout() is called, while line_texture() opens a
 * font of the raster size it is given. set_draw() supplies the clock that the stamps and sweep()
 * compare against. Pointers and references handed out hold only until a sweep drops their entry.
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
    ttf_ok_ = TTF_Init() == 0;
    if (!ttf_ok_) std::fprintf(stderr, "renderer: TTF_Init: %s\n", TTF_GetError());
}

// Must run while the SDL renderer still exists, since destroying a renderer frees its textures
// too. Fonts are closed before TTF_Quit() because they need the library.
TextCache::~TextCache() {
    for (auto& [k, l] : lines_)
        if (l.tex) SDL_DestroyTexture(l.tex);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f.font);
    if (base_font_) TTF_CloseFont(base_font_);
    if (ttf_ok_) TTF_Quit();
}

TTF_Font* TextCache::open_font(int px) {
    std::string_view bytes = embedded_asset("fonts/default.otf");
    if (bytes.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    // The 1 hands rw to SDL_ttf, which closes it with the font or on failure. The font keeps
    // reading through it, so the asset bytes must outlive the font.
    return TTF_OpenFontRW(rw, 1, px);
}

bool TextCache::ensure_base_font() {
    if (base_font_) return true;
    if (!ttf_ok_) return false;
    base_font_ = open_font(kFontPixelSize);
    // Only the message is limited to once; a failed open is tried again on the next call.
    if (!base_font_ && !warned_font_) {
        warned_font_ = true;
        std::fprintf(stderr, "renderer: no font, texts are skipped: %s\n", TTF_GetError());
    }
    return base_font_ != nullptr;
}

TTF_Font* TextCache::font(int px) {
    auto it = fonts_.find(px);
    if (it != fonts_.end()) {
        it->second.used = draws_;
        return it->second.font;
    }
    // Makes room before opening, so at most kMaxOpenFonts sized fonts are open besides the base
    // font. Textures already made from the closed font stay valid, but a TTF_Font pointer kept
    // from an earlier call may not.
    if (static_cast<int>(fonts_.size()) >= kMaxOpenFonts) {
        auto old = std::min_element(fonts_.begin(), fonts_.end(), [](const auto& x, const auto& y) {
            return x.second.used < y.second.used;
        });
        TTF_CloseFont(old->second.font);
        fonts_.erase(old);
    }
    TTF_Font* f = open_font(px);
    if (f) fonts_[px] = {f, draws_};
    return f;
}

double TextCache::base_width(const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(base_font_, s.c_str(), &w, &h);
    return w;
}

// Fills lines greedily: a word joins the current line unless that would pass the wrap, and then it
// starts the next one, dropping the space between. Repeated spaces yield empty words, which keeps
// the spacing within a line. An empty paragraph still adds one empty line.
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
            // An empty current line takes the word however wide it is, so a leading space never
            // produces a blank line.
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
    // Negative wraps all mean no wrapping and share one entry. The number cannot contain the
    // separator, so the text may hold any characters without two keys colliding.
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
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (wrap < 0)
            lay.lines.push_back(para);
        else
            wrap_paragraph(para, wrap, lay);
        // Checked after the paragraph is added, so "a\n" gives two lines, the second empty, and an
        // empty text gives one.
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (const auto& l : lay.lines) lay.w = std::max(lay.w, base_width(l));
    // References into an unordered_map survive rehashing, so later layouts don't disturb this one.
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
        return it->second.tex ? &it->second : nullptr;
    }
    LineTex lt;
    lt.used = draws_;
    if (TTF_Font* f = font(px)) {
        if (SDL_Surface* s =
                TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255})) {
            lt.tex = SDL_CreateTextureFromSurface(r, s);
            lt.w = s->w;
            lt.h = s->h;
            SDL_FreeSurface(s);
            if (lt.tex) SDL_SetTextureScaleMode(lt.tex, SDL_ScaleModeLinear);
        }
    }
    // A failed line is remembered too, so it isn't retried every frame.
    auto& slot = lines_.emplace(std::move(key), lt).first->second;
    return slot.tex ? &slot : nullptr;
}

void TextCache::sweep() {
    if (draws_ % 32 != 0) return;
    for (auto it = lines_.begin(); it != lines_.end();) {
        // Adding to the stamp avoids an unsigned subtraction that could wrap. A line last used at
        // draw 10 stays through the sweep at 96, as 100 < 96 is false, and goes at 128.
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
