#include "session/link/engine_invite.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

std::optional<EngineInvite> parse(const char* text) {
    return EngineInvite::parse(Json::parse(text));
}

TEST(EngineInvite, TakesOnlyAHostWithAPort) {
    for (const QString& good : QStringList{"h:1", "h:+443", "h:080", "[::1]:65535", QString(253, 'h') + ":1"}) {
        EXPECT_TRUE(EngineInvite::valid(good)) << good.toStdString();
    }
    for (const QString& bad :
         QStringList{"h", ":1", "h:", "h:0", "h:-1", "h:65536", "a b:1", QString(254, 'h') + ":1"}) {
        EXPECT_FALSE(EngineInvite::valid(bad)) << bad.toStdString();
    }
}

TEST(EngineInvite, ReadsAndWritesItsWireForm) {
    const char* whole =
        R"({"engine":{"connect":"r:1","gen":3,"relay_plain":true,"relay_token":"t","via":"ru-1"},"you":"Maria"})";
    const EngineInvite expected{"r:1", "t", true, "Maria", "ru-1", 3};
    EXPECT_EQ(parse(whole), expected);
    EXPECT_EQ(expected.message().dump(), whole);

    EXPECT_EQ(
        parse(R"({"engine":{"connect":"r:1","relay_token":"","relay_plain":true,"via":"","gen":-1},"you":" \n"})"),
        EngineInvite{"r:1"});
    for (const char* refused :
         {R"({"engine":"r:1"})", R"({"engine":{"connect":1}})", R"({"engine":{"connect":"r:1","via":"ru-1"}})",
          R"({"engine":{"connect":"r:1","relay_token":"t","via":"RU"}})"}) {
        EXPECT_EQ(parse(refused), std::nullopt) << refused;
    }
}

TEST(EngineInvite, SucceedsOnlyAnOlderOneWithTheSameToken) {
    const EngineInvite stored{.connect = "a:1", .relayToken = "t", .gen = 2};
    EXPECT_TRUE((EngineInvite{.relayToken = "t", .gen = 3}.succeeds(stored)));
    EXPECT_TRUE((EngineInvite{.relayToken = "t", .gen = 0}.succeeds({.relayToken = "t"})));
    EXPECT_FALSE((EngineInvite{.relayToken = "t", .gen = 2}.succeeds(stored)));
    EXPECT_FALSE((EngineInvite{.relayToken = "t"}.succeeds(stored)));
    EXPECT_FALSE((EngineInvite{.relayToken = "u", .gen = 3}.succeeds(stored)));
    EXPECT_FALSE((EngineInvite{.relayToken = "t", .relayPlain = true, .gen = 3}.succeeds(stored)));
    EXPECT_FALSE((EngineInvite{.gen = 3}.succeeds({.gen = 2})));
}

} // namespace
} // namespace zv
