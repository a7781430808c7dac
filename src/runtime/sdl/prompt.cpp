/*
 * Holds the editing rules of the prompt's number field and builds the prompt and pause overlays as
 * draw commands. The field's text is opened with a default, changed by type() and backspace(), and
 * parsed only when value() is asked for. The overlays append their commands back to front, with
 * every length a multiple of one unit u taken from the port's size.
 */
#include "runtime/sdl/prompt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "runtime/design_size.h"
#include "runtime/sdl/renderer.h"

namespace gx::sdl {

void PromptField::open(double default_value) {
    // The fraction is cut toward zero, so -7.9 opens as -7; NaN and infinities open as 0.
    double v = std::isfinite(default_value) ? std::trunc(default_value) : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);  // no "-0"
    text_ = buf;
    selected_ = true;
}

void PromptField::type(std::string_view chars) {
    for (char ch : chars) {
        bool digit = ch >= '0' && ch <= '9';
        if (!digit && ch != '-') continue;
        // The selection is cleared only by a character that is accepted, so a stray letter leaves
        // the default in place.
        if (selected_) {
            text_.clear();
            selected_ = false;
        }
        if (digit) {
            // The minus is not counted, so a negative number can hold nine digits too.
            std::size_t digits = text_.size() - (!text_.empty() && text_[0] == '-' ? 1 : 0);
            if (digits < kMaxDigits) text_ += ch;
        } else if (text_.empty()) {
            text_ += '-';
        }
    }
}

void PromptField::backspace() {
    if (selected_) {
        text_.clear();
        selected_ = false;
    } else if (!text_.empty()) {
        text_.pop_back();
    }
}

std::optional<double> PromptField::value() const {
    long long v = 0;
    auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
    // Rejects an empty text, a lone minus, and a number too large for long long, which a huge
    // default can produce even though typing cannot.
    if (ec != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
    return static_cast<double>(v);
}

// The smaller of the two port ratios sets u, so the panel keeps its shape: a port twice the design
// width but only as high as the design gives u = 1.
void add_prompt_overlay(DrawList& list, const std::string& title, const PromptField& field,
                        bool caret_visible, Renderer& renderer) {
    const double pw = list.view.port_w, ph = list.view.port_h;
    // Sized for the desktop port and kept in proportion on any other.
    const double u = std::max(0.1, std::min(pw / kDesignPortWidth, ph / kDesignPortHeight));
    const double cx = pw / 2, cy = ph / 2;
    const Rgb orange{230, 160, 70}, cream{245, 200, 147}, bark{58, 34, 28}, pit{30, 18, 15};
    auto rect = [&](double x1, double y1, double x2, double y2, Rgb c, double a) {
        list.cmds.push_back(RectCmd{x1, y1, x2, y2, c, a, Blend::normal, Layer::gui});
    };
    auto text = [&](const std::string& s, double x, double y, double scale, Rgb c, double wrap) {
        TextCmd t;
        t.text = s;
        t.x = x;
        t.y = y;
        t.xscale = t.yscale = scale;
        t.colour = c;
        t.wrap = wrap;
        t.layer = Layer::gui;
        list.cmds.push_back(std::move(t));
    };

    rect(0, 0, pw, ph, kBlack, 0.6);
    const double hw = 215 * u, hh = 125 * u;
    // The border is a full orange panel with a darker one laid over it, inset by 5u on each side.
    rect(cx - hw, cy - hh, cx + hw, cy + hh, orange, 1);
    rect(cx - hw + 5 * u, cy - hh + 5 * u, cx + hw - 5 * u, cy + hh - 5 * u, bark, 1);
    const double title_scale = 1.6 * u;
    // A black copy, shifted by 2u, goes first as the title's shadow. The wrap width is divided by
    // the text scale: at u = 1, 390 pixels become 243.75.
    text(title, cx + 2 * u, cy - 68 * u, title_scale, kBlack, (2 * hw - 40 * u) / title_scale);
    text(title, cx, cy - 70 * u, title_scale, cream, (2 * hw - 40 * u) / title_scale);

    rect(cx - 150 * u, cy - 30 * u, cx + 150 * u, cy + 34 * u, orange, 1);
    rect(cx - 147 * u, cy - 27 * u, cx + 147 * u, cy + 31 * u, pit, 1);
    const double num_scale = 2.2 * u;
    double tw = 0, th = 0;
    // Measured unwrapped, as the number is drawn, then scaled, so that highlight and caret line up
    // with it.
    renderer.measure_text(field.text(), -1, tw, th);
    tw *= num_scale;
    if (field.selected() && !field.text().empty())
        rect(cx - tw / 2 - 5 * u, cy - 20 * u, cx + tw / 2 + 5 * u, cy + 24 * u, orange, 0.45);
    if (!field.text().empty()) text(field.text(), cx, cy + 2 * u, num_scale, kWhite, -1);
    if (caret_visible) {
        // Editing happens only at the end of the text, so the caret needs no position of its own.
        double x = cx + tw / 2 + 3 * u;
        rect(x, cy - 18 * u, x + 3 * u, cy + 22 * u, kWhite, 1);
    }
    text("Enter to confirm, Escape to cancel", cx, cy + 78 * u, 1.05 * u, orange, -1);
}

void add_paused_overlay(DrawList& list) {
    const double pw = list.view.port_w, ph = list.view.port_h;
    // The floor of 0.1 keeps the label from vanishing on a tiny port; it is then 14 by 4.4 pixels.
    const double u = std::max(0.1, std::min(pw / kDesignPortWidth, ph / kDesignPortHeight));
    const double cx = pw / 2, cy = ph / 2;
    // Dimmed a little, so it reads as stopped, but the frame stays plain to see.
    list.cmds.push_back(RectCmd{0, 0, pw, ph, kBlack, 0.25, Blend::normal, Layer::gui});
    list.cmds.push_back(RectCmd{cx - 70 * u, cy - 22 * u, cx + 70 * u, cy + 22 * u, Rgb{58, 34, 28},
                                0.85, Blend::normal, Layer::gui});
    TextCmd t;
    t.text = "Paused";
    t.x = cx;
    t.y = cy;
    t.xscale = t.yscale = 1.6 * u;
    t.colour = Rgb{245, 200, 147};
    t.layer = Layer::gui;
    list.cmds.push_back(std::move(t));
}

}  // namespace gx::sdl
