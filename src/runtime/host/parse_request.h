#pragma once
// What a client of the Parse REST API sends for a new object: the class's path and the JSON
// body. The desktop's client (libcurl) and the browser's (fetch) send the same.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace gx {

struct ParseObject {
    std::string class_name;
    std::vector<std::pair<std::string, std::variant<double, std::string>>> fields;
};

// The objects a client is filling in, by the number create() gave each, until one is taken to
// be sent. A number never given, or given to an object already taken, is passed over.
class ParseObjects {
public:
    int create(const std::string& class_name);
    void set(int object, const std::string& name, std::variant<double, std::string> value);
    std::optional<ParseObject> take(int object);

private:
    std::map<int, ParseObject> objects_;
    int next_ = 1;
};

// "/1/classes/<class>", the class name kept to letters, digits and '_'.
std::string parse_object_path(const std::string& class_name);
// The fields as a JSON object, in the order they were set; whole numbers as JSON integers.
std::string parse_object_body(const ParseObject& object);

// What a client lost in a launch, for the summary line at its end.
struct ParseLosses {
    long long saved = 0;     // records handed to the client to send
    long long sent = 0;      // taken by the backend
    long long not_sent = 0;  // the network failed
    long long refused = 0;   // the backend answered with an error
    long long dropped = 0;   // too many requests were waiting already
    long long lost() const { return not_sent + refused + dropped + at_quit(); }
    // Still waiting or in flight when the launch ended.
    long long at_quit() const { return saved - sent - not_sent - refused - dropped; }
};

// "backend: 242 of 242 record(s) of this launch were lost: 238 dropped with the queue full,
// 4 not sent at quit"; empty when nothing was lost. `what` names the things lost.
std::string parse_losses_line(const std::string& prefix, const std::string& what,
                              const ParseLosses& l);

}  // namespace gx
