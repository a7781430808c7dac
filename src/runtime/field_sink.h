#pragma once
// Lets kinds and the globals list their fields by their own names, for the trace, the report and
// the determinism hash, without the runtime knowing them.
#include <string_view>

namespace gx {

class FieldSink {
public:
    virtual ~FieldSink() = default;
    virtual void field(std::string_view name, double value) = 0;
    virtual void field(std::string_view name, std::string_view value) = 0;
    void field(std::string_view name, int value) { field(name, static_cast<double>(value)); }
    void field(std::string_view name, long long value) { field(name, static_cast<double>(value)); }
    void field(std::string_view name, bool value) { field(name, value ? 1.0 : 0.0); }
    void field(std::string_view name, const char* value) { field(name, std::string_view(value)); }
};

}  // namespace gx
