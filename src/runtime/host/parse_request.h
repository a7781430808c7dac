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

}  // namespace gx
