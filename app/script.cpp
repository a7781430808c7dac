/*
 * Reads a scripted run from text and plays it into a Game frame by frame. parse must return true
 * before the other two methods are used: it fills events_, sorts it by frame and resets the play
 * state. before_frame then moves the cursor next_ along the list and sends the input events, while
 * take_answer serves the answers from the same list and marks them in answered_, so neither uses
 * up the other's events.
 */
#include "app/script.h"

#include <algorithm>
#include <sstream>

#include "app/message_text.h"

namespace gx {

bool Script::parse(const std::string& text, std::string& error) {
    events_.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream ls(line);
        std::string first;
        // Blank lines and # lines are skipped but already counted, so an error names the line's
        // number in the file.
        if (!(ls >> first) || first[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(number) + ": " + why + ": " + app::shown(line);
            return false;
        };
        ScriptEvent ev;
        try {
            std::size_t used = 0;
            long long f = std::stoll(first, &used);
            // stoll stops at the first character it cannot use: 12a reads as 12 with used at 2 of
            // 3, and is refused here. Text without a number, or with one too big, throws and ends
            // in the same message.
            if (used != first.size() || f < 1) return fail("FRAME must be a whole number from 1");
            ev.frame = static_cast<std::uint64_t>(f);
        } catch (...) {
            return fail("FRAME must be a whole number from 1");
        }
        std::string verb;
        if (!(ls >> verb)) return fail("missing event");
        if (verb == "tap") {
            ev.type = ScriptEvent::Type::tap;
        } else if (verb == "press") {
            ev.type = ScriptEvent::Type::press;
            if (!(ls >> ev.x >> ev.y)) return fail("press needs X Y");
        } else if (verb == "key") {
            ev.type = ScriptEvent::Type::key;
            std::string name;
            if (!(ls >> name)) return fail("key needs a NAME");
            ev.key = key_from_name(name.c_str());
            if (ev.key == Key::Count || ev.key == Key::Enter)
                return fail("unknown key (a letter, a digit, space or escape)");
        } else if (verb == "pad") {
            ev.type = ScriptEvent::Type::pad;
            std::string name;
            if (!(ls >> name)) return fail("pad needs a BUTTON");
            if (!pad_button_from_name(name.c_str(), ev.button))
                return fail(
                    "unknown button (a, b, x, y, start, back, guide, leftshoulder, "
                    "rightshoulder, leftstick, rightstick, dpup, dpdown, dpleft, dpright)");
        } else if (verb == "answer") {
            ev.type = ScriptEvent::Type::answer;
            if (!(ls >> ev.answer)) return fail("answer needs a number");
        } else {
            return fail("unknown event '" + app::shown(verb, 20) + "'");
        }
        std::string extra;
        if (ls >> extra) return fail("unexpected '" + app::shown(extra, 20) + "'");
        events_.push_back(ev);
    }
    // Lines may be written in any frame order; the stable sort keeps events of one frame in the
    // order written.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    answered_.assign(events_.size(), false);
    next_ = 0;
    return true;
}

void Script::before_frame(Game& g) {
    // The frame about to run: with frame_number() at 2, the events of frame 3 are sent and the
    // loop stops at the first later one.
    std::uint64_t upcoming = g.frame_number() + 1;
    while (next_ < events_.size() && events_[next_].frame <= upcoming) {
        const ScriptEvent& ev = events_[next_++];
        if (ev.frame < upcoming) continue;  // the script started late; old events are gone
        switch (ev.type) {
            case ScriptEvent::Type::tap:
                g.input().tap();
                break;
            case ScriptEvent::Type::press:
                g.input().press_at(ev.x, ev.y);
                break;
            case ScriptEvent::Type::key:
                g.input().key(ev.key);
                break;
            case ScriptEvent::Type::pad:
                g.input().pad_button(ev.button);
                break;
            case ScriptEvent::Type::answer:
                break;
        }
    }
}

// Gives the earliest unused answer due by this frame, once. With answers at frames 10 and 20, a
// call at 15 gets the first and another at 15 gets nothing. Unlike input events, a late answer
// waits instead of being dropped.
std::optional<double> Script::take_answer(std::uint64_t frame) {
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const ScriptEvent& ev = events_[i];
        if (ev.type != ScriptEvent::Type::answer || answered_[i]) continue;
        if (ev.frame > frame) break;
        answered_[i] = true;
        return ev.answer;
    }
    return std::nullopt;
}

}  // namespace gx
