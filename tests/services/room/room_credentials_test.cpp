#include "services/room/room_credentials.h"

#include "support/rooms/scripted_transport.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

class RoomCredentials : public testing::Test {
protected:
    static ZVRoomCredentials of(const char* host, const char* room, ZVRoomRole role = ZVRoomRole::artist) {
        return {role, host, room, "me", "secret"};
    }

    std::shared_ptr<test::LockableStore> store = std::make_shared<test::LockableStore>();
    RoomCredentialStore credentials{store, [](const QString&) {}};
};

TEST_F(RoomCredentials, AreFoundNewestFirstAndLeaveNothingBehind) {
    store->write("room.credentials.index", R"([["stray"]])");
    for (const auto& record : {of("a", "1"), of("a", "2"), of("a", "1"), of("b", "3", ZVRoomRole::host)}) {
        ASSERT_TRUE(credentials.saveCredentials(record));
    }
    EXPECT_EQ(store->read("room.credentials.index"), R"([["a","2"],["a","1"],["b","3"]])");
    EXPECT_EQ(credentials.loadCredentials("a", std::nullopt), of("a", "1"));
    EXPECT_EQ(credentials.newestGuestCredentials(), of("a", "1"));

    store->write("room.credentials.a.1", R"({"role":"Artist"})");
    EXPECT_EQ(credentials.newestGuestCredentials(), of("a", "2"));

    store->locked = true;
    credentials.eraseCredentials("a", "1");
    store->locked = false;
    EXPECT_EQ(credentials.newestGuestCredentials(), of("a", "2")) << "an unreadable index must survive an erase";

    credentials.eraseCredentials("a", "1");
    credentials.eraseCredentials("a", std::nullopt);
    credentials.eraseCredentials("b", "3");
    EXPECT_EQ(store->keys(""), QStringList());
}

TEST_F(RoomCredentials, OfEarlierVersionsAreMovedButReplaceNothing) {
    const auto migrate = [&](const QByteArray& secretJson) {
        store->write("room.credentials",
                     R"({"role":"artist","host":"a","room":"1","participant":"me","secret":)" + secretJson + "}");
        credentials.migrateLegacyCredentials();
        EXPECT_FALSE(store->read("room.credentials"));
        return credentials.loadCredentials("a", std::nullopt);
    };
    EXPECT_FALSE(migrate("5"));
    EXPECT_EQ(migrate(R"("secret")"), of("a", "1"));
    EXPECT_EQ(migrate(R"("older")"), of("a", "1"));
}

} // namespace
} // namespace zv
