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

}  // namespace gx
