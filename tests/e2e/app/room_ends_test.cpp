// The real program in a producer's room as its guest meets the room's ends, in English and in Russian: the host
// leaving while the guest is in, the room ended by its owner, and a network lost inside the room that comes back.

#include "e2e/app/invited.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <chrono>
#include <string>

namespace zv::test {
namespace {

using standin::Studio;
using Way = standin::StudioOptions::Way;

/// What the guest reads on the way in and at the ends, in one language.
struct RoomWords {
    std::string language;
    QString linkField;
    QString nameField;
    QString waiting;
    QString ended;
    QString close;
    QString endedByOwner;
};

const RoomWords kEnglish{"en",
                         "Session link",
                         "Your name",
                         "Waiting to be let in",
                         "The session has ended",
                         "Close",
                         "The producer ended the session."};
const RoomWords kRussian{
    "ru",      "Ссылка на сессию",         "Ваше имя", "Ждём, когда вас впустят", "Сессия завершена",
    "Закрыть", "Продюсер завершил сессию."};

standin::StudioOptions waitingRoom() {
    standin::StudioOptions options = quietStudio();
    options.way = Way::room;
    options.admitsAtOnce = false;
    return options;
}

class RoomEnds : public Invited, public testing::WithParamInterface<RoomWords> {
protected:
    [[nodiscard]] const RoomWords& words() const { return GetParam(); }

    /// The name of the control that has the keyboard, or empty.
    [[nodiscard]] QString focused() const {
        for (const Control& control : app->controls()) {
            if (control.focused && control.role != "menu item") return control.name;
        }
        return {};
    }

    /// Presses Tab until the control of that name has the keyboard, a few times at most.
    [[nodiscard]] bool tabUntil(const QString& name) {
        for (int press = 0; press < 8; ++press) {
            app->key("Tab");
            if (spinUntil([&] { return focused() == name; }, std::chrono::milliseconds(400))) return true;
        }
        return false;
    }

    /// Types the studio's link into the main screen's field and the name into the card, waits to be let in and is
    /// admitted, until the take reaches the studio whole.
    void enter(Studio& studio, const std::string& shot) {
        const Wanted linkField = Wanted(words().linkField).withRole("text");
        ASSERT_TRUE(app->waitFor(linkField));
        app->click(linkField);
        app->type(studio.inviteLink().toStdString());
        app->key("Return");
        const Wanted nameField = Wanted(words().nameField).withRole("text");
        ASSERT_TRUE(app->waitFor(nameField));
        app->click(nameField);
        app->type("Maria");
        app->key("Return");
        ASSERT_TRUE(spinUntil([&] { return studio.waitingGuests() == QStringList{"Maria"}; }))
            << app->log().toStdString();
        ASSERT_TRUE(app->waitFor(Wanted::containing(words().waiting)));
        app->saveScreenshot(shot + "-waiting-" + words().language);
        studio.admit();
        ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();
        EXPECT_TRUE(app->waitUntilGone(Wanted::containing(words().waiting)));
    }
};

TEST_P(RoomEnds, TheHostLeavingShowsTheSessionEndedOnACardThatTheKeyboardClosesAndTheTakeReachedTheStudioWhole) {
    if (!startService()) return;
    language = words().language;
    launch();
    Studio studio(*service, waitingRoom());
    enter(studio, "host-leaves");
    if (HasFatalFailure()) return;
    studio.startRecording();
    ASSERT_TRUE(probeSays([](const Json& line) { return line["rec"] > 0; }));
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();
    studio.stopRecording();

    // The studio's program goes without its End: the service ends the room because its host left.
    service->rooms.endRoom(studio.room()->room().value(), "host-gone");
    ASSERT_TRUE(app->waitFor(Wanted::containing(words().ended))) << app->log().toStdString();
    app->saveScreenshot("host-left-" + words().language);
    ASSERT_TRUE(tabUntil(words().close)) << "the card's one button is reached by Tab";
    app->saveScreenshot("host-left-close-has-the-keyboard-" + words().language);
    app->key("space");
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing(words().ended)));
    EXPECT_TRUE(app->waitFor(Wanted(words().linkField).withRole("text")));
    app->saveScreenshot("host-left-closed-" + words().language);
}

TEST_P(RoomEnds, TheOwnersEndOfTheRoomReturnsToTheMainScreenThatSaysTheProducerEndedIt) {
    if (!startService()) return;
    language = words().language;
    launch();
    Studio studio(*service, waitingRoom());
    enter(studio, "owner-ends");
    if (HasFatalFailure()) return;

    // The room alone is ended, without the engine's goodbye before it.
    studio.room()->end();
    EXPECT_TRUE(app->waitFor(Wanted::containing(words().endedByOwner))) << app->log().toStdString();
    EXPECT_TRUE(app->waitFor(Wanted(words().linkField).withRole("text")));
    EXPECT_FALSE(app->find(Wanted::containing(words().ended)));
    app->saveScreenshot("owner-ended-" + words().language);
}

TEST_P(RoomEnds, ANetworkLostInsideTheRoomComesBackAndTheSessionGoesOnWithTheTakeWhole) {
    if (!startService()) return;
    language = words().language;
    launch();
    Studio studio(*service, waitingRoom());
    enter(studio, "network");
    if (HasFatalFailure()) return;
    studio.startRecording();
    ASSERT_TRUE(probeSays([](const Json& line) { return line["rec"] > 0; }));

    QString performer;
    for (const ZVRoomPeer& peer : studio.room()->peers()) {
        if (peer.role == ZVRoomRole::artist) performer = peer.participant;
    }
    ASSERT_FALSE(performer.isEmpty());
    for (int cut = 0; cut < 3; ++cut) {
        service->rooms.cut(performer);
        ASSERT_TRUE(spinUntil([&] { return service->rooms.isConnected(performer); })) << app->log().toStdString();
    }
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();
    EXPECT_FALSE(app->find(Wanted::containing(words().ended)));
    app->saveScreenshot("network-back-" + words().language);
    studio.stopRecording();
}

INSTANTIATE_TEST_SUITE_P(Languages, RoomEnds, testing::Values(kEnglish, kRussian),
                         [](const testing::TestParamInfo<RoomWords>& info) { return info.param.language; });

} // namespace
} // namespace zv::test
