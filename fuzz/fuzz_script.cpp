// The --script parser on any text: it either takes the script or names the bad line in a message
// of bounded size, and what it takes is in frame order.
#include <string>

#include "app/script.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gx::Script script;
    std::string error;
    const bool ok = script.parse(std::string(gx::fuzz::as_text(data, size)), error);
    if (ok) {
        const auto& events = script.events();
        for (std::size_t i = 1; i < events.size(); ++i)
            GX_FUZZ_CHECK(events[i - 1].frame <= events[i].frame);
        for (const auto& ev : events) GX_FUZZ_CHECK(ev.frame >= 1);
    } else {
        GX_FUZZ_CHECK(!error.empty());
        // A line is cut in the message, however long it was.
        GX_FUZZ_CHECK(error.size() < 300);
    }
    return 0;
}
