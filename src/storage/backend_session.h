#pragma once
// The backend clients' saved users, kept the way the settings store keeps its values: a file
// of their own in the save folder, in the store's format (each value enciphered under its entry,
// the whole map in the runtime's enciphered, authenticated map file), but never echoed to the
// debug log as the store's visits are.
#include <mutex>
#include <string>
#include <string_view>

#include "build_config.h"
#include "runtime/backend_session.h"
#include "runtime/secure_map.h"

namespace gx {

class StoreBackendSession : public BackendSessionStore {
public:
    static constexpr const char* kFile = "backend_user";

    explicit StoreBackendSession(SecureMapFiles& files, std::string_view mixin = build::store_mixin,
                                 std::string name = kFile);

    std::optional<std::string> load() override;
    bool save(const std::string& token) override;
    void forget() override;

private:
    SecureMapFiles& files_;
    std::string mixin_;
    std::string name_;
    std::mutex mutex_;
};

// The player's leaderboard account, in the same form as the backend's saved user.
class StoreLeaderboardAccount : public LeaderboardAccountStore {
public:
    static constexpr const char* kFile = "leaderboard_user";

    explicit StoreLeaderboardAccount(SecureMapFiles& files,
                                     std::string_view mixin = build::store_mixin,
                                     std::string name = kFile);

    std::optional<LeaderboardAccount> load() override;
    bool save(const LeaderboardAccount& account) override;
    void forget() override;

private:
    SecureMapFiles& files_;
    std::string mixin_;
    std::string name_;
    std::mutex mutex_;
};

}  // namespace gx
