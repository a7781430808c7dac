/*
 * Collects the fields of new objects under integer handles and turns a finished object into a
 * request path and a JSON body. create() gives the number, set() appends to that object, and
 * take() moves it out, after which the number finds nothing. The line about losses is worded from
 * the counters alone.
 */
#include "runtime/host/parse_request.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace gx {

int ParseObjects::create(const std::string& class_name) {
    const int id = next_++;
    objects_[id] = ParseObject{class_name, {}};
    return id;
}

// Appends without looking for the name, so a field set twice is stored twice; parse_object_body
// then assigns by key and the later value wins.
void ParseObjects::set(int object, const std::string& name,
                       std::variant<double, std::string> value) {
    auto it = objects_.find(object);
    if (it != objects_.end()) it->second.fields.emplace_back(name, std::move(value));
}

std::optional<ParseObject> ParseObjects::take(int object) {
    auto it = objects_.find(object);
    if (it == objects_.end()) return std::nullopt;
    ParseObject o = std::move(it->second);
    objects_.erase(it);
    return o;
}

std::string parse_object_path(const std::string& class_name) {
    // Class names are the game's own constants, but a path is no place for anything else.
    std::string safe;
    for (char c : class_name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') safe += c;
    return "/1/classes/" + safe;
}

std::string parse_object_body(const ParseObject& object) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    for (const auto& [name, value] : object.fields) {
        // Below 9e15 a whole double converts to long long exactly, so 1200.0 goes out as 1200,
        // while 0.5 stays a fraction.
        if (const double* d = std::get_if<double>(&value)) {
            // The game's values are whole numbers; they go out as JSON integers.
            if (std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 9e15)
                body[name] = static_cast<long long>(*d);
            else
                body[name] = *d;
        } else {
            body[name] = std::get<std::string>(value);
        }
    }
    return body.dump();
}

std::string parse_losses_line(const std::string& prefix, const std::string& what,
                              const ParseLosses& l) {
    if (l.lost() == 0) return {};
    std::string line = prefix + std::to_string(l.lost()) + " of " + std::to_string(l.saved) + " " +
                       what + " of this launch were lost:";
    const char* sep = " ";
    // With 10 saved, 7 sent and 1 refused, at_quit() is 2 and the line ends "1 refused, 2 not sent
    // at quit".
    auto part = [&](long long n, const char* words) {
        if (n == 0) return;
        line += sep + std::to_string(n) + " " + words;
        sep = ", ";
    };
    part(l.not_sent, "not sent");
    part(l.refused, "refused");
    part(l.dropped, "dropped with the queue full");
    part(l.at_quit(), "not sent at quit");
    return line;
}

}  // namespace gx
