#pragma once
// Scripted input: one event a line, "FRAME tap", "FRAME press X Y", "FRAME key NAME",
// "FRAME pad BUTTON", "FRAME answer N". FRAME counts frames since launch, the first frame being 1.
#include <optional>
#include <string>
#include <vector>

#include "runtime/game.h"

namespace gx {

struct ScriptEvent {
    enum class Type { tap, press, key, pad, answer } type = Type::tap;
    std::uint64_t frame = 0;
    double x = 0, y = 0;
    Key key = Key::Other;
    PadButton button = PadButton::other;
    double answer = 0;
};

class Script {
public:
    // False with a message naming the line on a malformed script. Blank lines and lines
    // starting with '#' are skipped.
    bool parse(const std::string& text, std::string& error);
    // Feeds the input events of the frame about to run (frame_number() + 1).
    void before_frame(Game& g);
    // The answer to a prompt asked during frame `frame`: the first unused answer whose frame
    // has come; nullopt when there is none.
    std::optional<double> take_answer(std::uint64_t frame);
    const std::vector<ScriptEvent>& events() const { return events_; }

private:
    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
    std::vector<bool> answered_;
};

}  // namespace gx
