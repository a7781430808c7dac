// The objects a backend client fills in before it sends them.
#include "runtime/host/parse_request.h"

#include <gtest/gtest.h>

namespace gx {
namespace {

// Each object keeps its own fields in the order set; one is taken once, and numbers never
// given or already taken change nothing.
TEST(ParseObjects, KeepEachObjectsFieldsUntilItIsTakenOnce) {
    ParseObjects objects;
    const int a = objects.create("GX_stats");
    const int b = objects.create("GX_other");
    EXPECT_NE(a, b);
    objects.set(a, "gx_score", 12.0);
    objects.set(b, "gx_platform", std::string("linux"));
    objects.set(a, "gx_platform", std::string("ios"));
    objects.set(a + b + 100, "lost", 1.0);

    std::optional<ParseObject> got = objects.take(a);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->class_name, "GX_stats");
    EXPECT_EQ(parse_object_body(*got), R"({"gx_score":12,"gx_platform":"ios"})");
    EXPECT_FALSE(objects.take(a)) << "taken already";
    objects.set(a, "late", 1.0);
    EXPECT_FALSE(objects.take(a));
    EXPECT_FALSE(objects.take(a + b + 100)) << "never given";

    got = objects.take(b);
    ASSERT_TRUE(got);
    EXPECT_EQ(parse_object_body(*got), R"({"gx_platform":"linux"})");
    EXPECT_GT(objects.create("GX_stats"), b) << "numbers are not given twice";
}

}  // namespace
}  // namespace gx
