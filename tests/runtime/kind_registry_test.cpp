// The kind registry: one kind per number and per name, and the tests' stand-ins.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/kind_registry.h"

namespace gx {
namespace {

template <int Number>
class T_Kind : public Entity {
public:
    static constexpr int kind_number = Number;
    static constexpr const char* kind_name = "T_Kind";
};

KindInfo plain(int number, std::string name) {
    return {number, std::move(name), [] { return std::make_unique<T_Kind<0>>(); }};
}

// The message a registration is refused with; empty when it is taken.
std::string refusal(KindRegistry& r, KindInfo info) {
    try {
        r.add_info(std::move(info));
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

TEST(KindRegistry, RefusesASecondKindOfOneNumberOrNameNamingBoth) {
    struct Case {
        const char* what;
        KindInfo second;
        std::string message;
    };
    Case cases[] = {
        // Moving a kind onto a number in use used to replace the first kind silently.
        {"number", plain(32, "T_Overlay"),
         "kind number 32 is taken twice: by T_Particle and by T_Overlay"},
        {"name", plain(33, "T_Particle"),
         "kind name T_Particle is taken twice: by number 32 and by number 33"},
        {"negative", plain(-1, "T_Minus"),
         "kind T_Minus has the number -1; kind numbers are 0 or more"},
        {"free", plain(33, "T_Overlay"), ""},
    };
    for (Case& c : cases) {
        KindRegistry r;
        r.add_info(plain(32, "T_Particle"));
        EXPECT_EQ(refusal(r, std::move(c.second)), c.message) << c.what;
        // The kind first given the number keeps it.
        EXPECT_EQ(r.name(32), "T_Particle") << c.what;
    }
}

TEST(KindRegistry, AStandInTakesTheNumberAndNameOfTheKindItReplaces) {
    KindRegistry r;
    r.add_info(plain(63, "T_Enemy"));
    r.stand_in<T_Kind<63>>();
    ASSERT_NE(r.find(63), nullptr);
    EXPECT_EQ(r.name(63), "T_Enemy");
    EXPECT_NE(dynamic_cast<T_Kind<63>*>(r.find(63)->make().get()), nullptr);
    // Several stand-ins may share a class name: they take the names of the kinds they replace.
    r.add_info(plain(64, "T_Tips"));
    r.stand_in<T_Kind<64>>();
    EXPECT_EQ(r.name(64), "T_Tips");

    try {
        r.stand_in<T_Kind<65>>();
        ADD_FAILURE() << "a stand-in for no kind was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "T_Kind stands in for kind number 65, which no kind has");
    }
}

}  // namespace
}  // namespace gx
