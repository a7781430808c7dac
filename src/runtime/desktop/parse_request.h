#pragma once
// What a client of the Parse REST API sends for a new object: the class's path and the JSON
// body. The desktop's client (libcurl) and the browser's (fetch) send the same.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace gx {

struct ParseObject {
    std::string class_name;
    std::vector<std::pair<std::string, std::variant<double, std::string>>> fields;
};

// "/1/classes/<class>", the class name kept to letters, digits and '_'.
std::string parse_object_path(const std::string& class_name);
// The fields as a JSON object, in the order they were set; whole numbers as JSON integers.
std::string parse_object_body(const ParseObject& object);

}  // namespace gx
