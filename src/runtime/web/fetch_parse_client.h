#pragma once
// The browser's client of the hosted backend: the desktop's client (its bounds, its saved-user
// check, its count of what is lost) with the browser's fetch under it.
#include <string>

#include "runtime/host/parse_client.h"

namespace gx::web {

class FetchParseClient : public ParseClient {
public:
    // `base_url` and `overrides` as for the desktop's client; `session` in the save folder.
    FetchParseClient(std::string base_url, ParseOverrides overrides, DebugLog& log,
                     BackendSessionStore* session);
};

// The backend settings the page was given (its backend.json, read before the game starts), as
// the desktop's environment gives them; each one not given leaves the build's in force.
ParseOverrides page_backend_overrides();

}  // namespace gx::web
