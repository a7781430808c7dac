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
// the game uses all read from here.
class KindRegistry {
public:
    template <class T>
    void add() {
        add_info({T::kind_number, T::kind_name, [] {
                      auto e = std::make_unique<T>();
                      e->plain_ = Entity::plain_handlers<T>();
                      e->traits_ = Entity::class_traits<T>();
                      return std::unique_ptr<Entity>(std::move(e));
                  }});
    }
    void add_info(KindInfo info);
    const KindInfo* find(int number) const;
    const KindInfo* find(std::string_view name) const;
    const std::string& name(int number) const;

private:
    std::vector<std::optional<KindInfo>> by_number_;
};

}  // namespace gx
