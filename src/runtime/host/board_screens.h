#pragma once
// The screens of the leaderboard service that the platform layer draws over the paused game:
// the name entry of a first sign-in and the board itself. The service says which one is up and
// what it shows; the window (or the web page) draws it and hands back what the player did.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gx {

struct BoardRow {
    std::string name;
    long long score = 0;
};

struct BoardView {
    enum class Status { loading, offline, ready };
    Status status = Status::loading;
    std::string player;              // the player's display name
    std::vector<BoardRow> all_time;  // the top 10 of all time, best first
    std::vector<BoardRow> week;      // the top 10 of the last 7 days
    std::optional<long long> best;   // the player's own best of all time, if any
    std::optional<long long> rank;   // and its place among every player's best
};

struct NameEntryView {
    bool busy = false;    // the name went to the server, whose answer is awaited
    std::string message;  // why the last name was not taken; empty at first
};

class LeaderboardScreens {
public:
    enum class Screen { none, name_entry, board };
    virtual ~LeaderboardScreens() = default;
    virtual Screen screen() = 0;
    // Goes up by one whenever what the screens show changes, so that a platform layer redraws.
    virtual int revision() = 0;
    virtual NameEntryView name_entry() = 0;
    virtual BoardView board() = 0;
    // The name the player typed and confirmed; the entry stays up, busy, until the backend has
    // taken it (then it closes) or says why not.
    virtual void enter_name(const std::string& name) = 0;
    // The player closed the screen up (Escape, or a tap on the board).
    virtual void close_screen() = 0;
};

// A display name: 3 to 16 ASCII letters, digits, spaces, '-' or '_', and not only spaces. The
// server holds every name to the same rule.
bool leaderboard_name_valid(std::string_view name);
// True for a character a name may hold.
bool leaderboard_name_char(char c);
inline constexpr std::size_t kLeaderboardNameMax = 16;
inline constexpr const char* kLeaderboardNameRule =
    "A name is 3 to 16 letters, digits, spaces, - or _";

}  // namespace gx
