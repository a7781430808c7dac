#pragma once
// Every kind the game knows, by number and name.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/entity.h"

namespace gx {

struct KindInfo {
    int number = 0;
    std::string name;
    std::function<std::unique_ptr<Entity>()> make;
};

// Every kind the game knows, by number and name; the trace, the layouts and the kind numbers
// the game uses all read from here. Numbers and names are each one kind's own: a second kind
// given a number or a name already taken is refused with std::logic_error naming both, so a
// clash stops the first start instead of one kind silently standing in for the other.
class KindRegistry {
public:
    template <class T>
    void add() {
        add_info(info_of<T>());
    }
    // Puts T in the place of the kind of its number, under that kind's name: a test's stand-in
    // for one of the game's kinds. Refused when no kind has that number.
    template <class T>
    void stand_in() {
        stand_in_info(info_of<T>());
    }
    void add_info(KindInfo info);
    void stand_in_info(KindInfo info);
    const KindInfo* find(int number) const;
    const KindInfo* find(std::string_view name) const;
    const std::string& name(int number) const;

private:
    template <class T>
    static KindInfo info_of() {
        return {T::kind_number, T::kind_name, [] {
                    auto e = std::make_unique<T>();
                    e->plain_ = Entity::plain_handlers<T>();
                    e->traits_ = Entity::class_traits<T>();
                    return std::unique_ptr<Entity>(std::move(e));
                }};
    }

    std::vector<std::optional<KindInfo>> by_number_;
};

}  // namespace gx
