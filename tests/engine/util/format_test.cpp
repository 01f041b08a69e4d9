#include "engine/util/format.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

TEST(Format, GivesTheWholeTextOfEveryLength) {
    for (const std::size_t length : {0, 1, 2046, 2047, 2048, 2049, 5000}) {
        const std::string filler(length, 'x');
        EXPECT_EQ(formatted("%s", filler.c_str()), filler) << length;
        EXPECT_EQ(formatted("%s|%.1f", filler.c_str(), 2.25), filler + "|2.2") << length;
    }
    EXPECT_EQ(formatted("a%cb", 0), std::string("a\0b", 3));
}

} // namespace
} // namespace zv
