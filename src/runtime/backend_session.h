#pragma once
// Where a backend client keeps its signed-in user between launches: the user's session token,
// a secret that is never written anywhere in the clear.
#include <optional>
#include <string>

namespace gx {

class BackendSessionStore {
public:
    virtual ~BackendSessionStore() = default;
    // The saved session token, or nothing when there is none or it cannot be read.
    virtual std::optional<std::string> load() = 0;
    virtual bool save(const std::string& token) = 0;
    // Forgets the saved user and removes its file. May be called from the client's worker.
    virtual void forget() = 0;
};

// The player's leaderboard account on the backend: the random user name and password the
// client made for it, the session they last gave, the account's id and the display name the
// player chose. The password and the token are secrets: never logged, shown or kept in clear.
struct LeaderboardAccount {
    std::string username;
    std::string password;
    std::string session_token;
    std::string user_id;  // the backend's objectId of the account
    std::string name;     // the display name on the boards
};

// Where the leaderboard client keeps that account between launches, as a phone keeps its
// player signed in to the platform's service. May be called from the client's worker.
class LeaderboardAccountStore {
public:
    virtual ~LeaderboardAccountStore() = default;
    // The saved account, or nothing when there is none or it cannot be read whole.
    virtual std::optional<LeaderboardAccount> load() = 0;
    virtual bool save(const LeaderboardAccount& account) = 0;
    virtual void forget() = 0;
};

}  // namespace gx
