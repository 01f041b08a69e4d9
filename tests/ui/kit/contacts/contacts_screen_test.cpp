#include "ui/kit/contacts/contacts_screen.h"

#include "support/qt/spin.h"
#include "support/views/still_contacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

struct FakePlayer : ZVSoundPlayer {
    std::vector<QString> calls;
    void play(ZVCallSound sound, bool loop) override { calls.push_back(rawValue(sound) + (loop ? "*" : "")); }
    void stop() override { calls.push_back("stop"); }
};

struct FakeSource : ZVContactsSource {
    Observable<std::vector<ZVContact>> list;
    Observable<std::vector<ZVIncomingCall>> ringing;
    Observable<std::optional<ZVOutgoingCall>> placed;
    std::optional<ZVContactsError> failWith;
    std::vector<QString> log;

    std::vector<ZVContact> contacts() const override { return list.get(); }
    std::vector<ZVIncomingCall> incoming() const override { return ringing.get(); }
    std::optional<ZVOutgoingCall> outgoing() const override { return placed.get(); }
    std::optional<QString> activeCallID() const override { return std::nullopt; }

    Task<> outcome(QString what) {
        log.push_back(what);
        if (failWith) throw *failWith;
        co_return;
    }
    Task<> call(QString id, std::shared_ptr<ZVCallRoomHost>) override { return outcome("call " + id); }
    void cancelCall() override { log.push_back("cancel"); }
    void dismissCall() override { log.push_back("dismiss"); }
    Task<> accept(QString id, std::shared_ptr<ZVCallRoomGuest>, QString name) override {
        return outcome("accept " + id + " as " + name);
    }
    Task<> callHosted(QString id, std::shared_ptr<ZVCallRoomGuest>, QString name) override {
        return outcome("callHosted " + id + " as " + name);
    }
    Task<> acceptHosting(QString id, std::shared_ptr<ZVCallRoomHost>) override { return outcome("host " + id); }
    void decline(QString id) override { log.push_back("decline " + id); }
    Task<> remove(QString id) override { return outcome("remove " + id); }
    Task<> block(QString id) override { return outcome("block " + id); }
};

struct NoGuest : ZVCallRoomGuest {
    Task<> joinCall(ZVRoomInvite, QString) override { co_return; }
};

struct Screen {
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    std::shared_ptr<ZVCallRoomGuest> guest = std::make_shared<NoGuest>();
    bool withGuest = true;
    std::vector<QString> lines;
    std::unique_ptr<ZVContactsScreen> screen = make(ZVContactsRole::artist);

    std::unique_ptr<ZVContactsScreen> make(ZVContactsRole role) {
        auto made = std::make_unique<ZVContactsScreen>(
            source, role, ZVContactsText{ZVLang::en}, std::make_shared<ZVCallSoundRouter>(player),
            [](const ZVContact&) { return nullptr; }, [this] { return withGuest ? guest : nullptr; },
            [] { return QString("Me"); });
        made->log = [this](const QString& line) { lines.push_back(line); };
        made->dates = [] { return ZVContactDates{1738346645, QTimeZone::utc()}; };
        return made;
    }
};

std::vector<QString> names(const std::vector<ZVContactRowModel>& rows) {
    std::vector<QString> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row.name);
    return out;
}

TEST(ContactsScreen, ListsUnblockedContactsByNameAndSearchesWithoutCaseOrAccents) {
    Screen s;
    ZVContact blocked = person("b", "Blocked", ZVContactStatus::online, 1738300000);
    blocked.blocked = true;
    s.source->list = {person("1", "take 10"), person("2", "Take 2"), person("3", "Émile"), blocked,
                      person("4", "emile"),   person("5", "Zoë"),    person("6", "take 2")};
    const auto rows = s.screen->rows();
    EXPECT_EQ(names(rows), (std::vector<QString>{"emile", "Émile", "Take 2", "take 2", "take 10", "Zoë"}));
    EXPECT_EQ(rows[2].id, "2") << "names that compare equal keep the source's order";
    s.screen->search = "  EMI\t";
    EXPECT_EQ(names(s.screen->rows()), (std::vector<QString>{"emile", "Émile"}));
    s.screen->search = "zoe";
    EXPECT_EQ(names(s.screen->rows()), (std::vector<QString>{"Zoë"}));
    s.screen->search = "nobody";
    EXPECT_TRUE(s.screen->rows().empty());

    s.screen->callsEnabled = false;
    s.screen->search = "";
    for (const auto& row : s.screen->rows()) {
        EXPECT_FALSE(row.canCall);
        EXPECT_EQ(row.callHint, "Calling your producer arrives in the next update");
    }
}

TEST(ContactsScreen, RecentsAreTheNewestSixAndTheTrayShowsThree) {
    Screen s;
    constexpr int kDated = 7;
    std::vector<ZVContact> list;
    list.reserve(kDated + 1);
    for (int i = 0; i < kDated; ++i)
        list.push_back(person(QString::number(i), "P" + QString::number(i), ZVContactStatus::online, 1738300000.0 + i));
    list.push_back(person("x", "Never"));
    s.source->list = list;
    const auto tiles = s.screen->recents();
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles.front().row.name, "P6");
    EXPECT_EQ(tiles.front().when, "Today");
    const auto dock = s.screen->dockMenu();
    ASSERT_EQ(dock.recents.size(), 3u);
    EXPECT_EQ(dock.recents[2].name, "P4");
    EXPECT_EQ(dock.title, "Recents");
    EXPECT_FALSE(dock.newSession) << "the performer's side starts no sessions";
    EXPECT_EQ(s.make(ZVContactsRole::studio)->dockMenu().newSession, "New Session");
}

TEST(ContactsScreen, RefusesCallsItCannotPlaceWithOnlyALogLine) {
    Screen s;
    ZVContact blocked = person("b", "B");
    blocked.blocked = true;
    s.source->list = {person("off", "Off", ZVContactStatus::offline),
                      person("busy", "Busy", ZVContactStatus::inSession), blocked, person("on", "On")};
    s.screen->menuFor = QString("on");
    s.screen->call("off");
    s.screen->call("busy");
    s.screen->call("b");
    s.screen->call("nobody");
    s.withGuest = false;
    s.screen->call("on");
    s.screen->callsEnabled = false;
    s.screen->call("on");
    EXPECT_EQ(s.lines, (std::vector<QString>{
                           "call: нажатие — контакт offline, звонок не идёт",
                           "call: нажатие — контакт in_session, звонок не идёт",
                           "call: нажатие — контакт заблокирован",
                           "call: нажатие — контакта нет в списке",
                           "call: нажатие — нет комнаты для звонка",
                           "call: нажатие — звонок из этого приложения пока недоступен",
                       }));
    EXPECT_FALSE(s.screen->menuFor.get());
    EXPECT_FALSE(s.screen->callSheet());
    EXPECT_TRUE(s.source->log.empty());
}

TEST(ContactsScreen, AFailedCallShowsWhyAndCloseClearsIt) {
    Screen s;
    s.source->list = {person("on", "Ann")};
    s.source->failWith = ZVContactsError(ZVContactsError::Kind::noKey);
    int closed = 0;
    s.screen->onCallClosed = [&] { ++closed; };
    s.screen->call("on");
    ASSERT_TRUE(spinUntil([&] { return s.screen->refusal().has_value(); }));
    EXPECT_EQ(s.source->log, (std::vector<QString>{"dismiss", "callHosted on as Me"}));
    EXPECT_EQ(s.lines.back(), "call: отказ до звонка — contacts: no key");
    const auto sheet = s.screen->callSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->stateText, "Start with a link session first");
    s.screen->press(ZVCallSheetButton::close);
    EXPECT_FALSE(s.screen->callSheet());
    EXPECT_EQ(closed, 1);

    const auto before = s.player->calls.size();
    s.screen->press(ZVCallSheetButton::cancel);
    EXPECT_EQ(s.player->calls.size(), before) << "without a sheet a press does nothing, not even a sound sync";
}

TEST(ContactsScreen, AcceptingStopsTheRingAtOnceAndReportsFailures) {
    Screen s;
    ZVIncomingCall first{.callID = "k1", .fromID = "c1", .fromName = "Ann"};
    ZVIncomingCall second{.callID = "k2", .fromID = "c2", .fromName = "Bo"};
    s.source->ringing = {first, second};
    EXPECT_EQ(s.screen->banner()->callID, "k1");
    EXPECT_EQ(s.screen->banner()->notificationSub, "Vantrell Doveda · is calling…");
    s.screen->syncSound();
    EXPECT_EQ(s.player->calls, (std::vector<QString>{"stop", "ring*"}));

    s.source->failWith = ZVContactsError(ZVContactsError::Kind::callGone);
    s.screen->accept("k1");
    EXPECT_EQ(s.player->calls.back(), "stop") << "the ring stops while another call still rings";
    ASSERT_TRUE(spinUntil([&] { return s.screen->actionFailed.get(); }));
    EXPECT_EQ(s.source->log.back(), "accept k1 as Me");
    EXPECT_EQ(s.lines.back(), "call: принять — не вышло: contacts: call gone");
    EXPECT_EQ(s.player->calls.back(), "ring*") << "the next sync brings the ring back";

    // A call that asks this side to host finds no host here.
    s.source->ringing = {ZVIncomingCall{.callID = "k3", .fromID = "c9", .fromName = "X", .calleeHosts = true}};
    s.screen->actionFailed = false;
    s.screen->accept("k3");
    EXPECT_TRUE(s.screen->actionFailed.get());
    EXPECT_EQ(s.lines.back(),
              "call: принять — нет комнаты для ответа (контакта нет в списке или некому быть хозяином)");

    s.source->ringing = {second};
    EXPECT_EQ(s.screen->banner()->callID, "k2");
    s.screen->decline("k2");
    EXPECT_EQ(s.source->log.back(), "decline k2");
}

TEST(ContactsScreen, MenuClosesThenRemovesOrBlocksAtOnce) {
    Screen s;
    std::vector<QString> invited;
    s.screen->onInviteByLink = [&](const QString& id) { invited.push_back(id); };
    s.screen->menuFor = QString("c1");
    s.screen->menu(ZVContactMenuItem::inviteByLink, "c1");
    EXPECT_EQ(invited, std::vector<QString>{"c1"});
    EXPECT_FALSE(s.screen->menuFor.get());
    s.source->failWith = ZVContactsError(ZVContactsError::Kind::offline);
    s.screen->menu(ZVContactMenuItem::block, "c1");
    ASSERT_TRUE(spinUntil([&] { return s.screen->actionFailed.get(); }));
    s.source->failWith.reset();
    s.screen->menu(ZVContactMenuItem::remove, "c1");
    ASSERT_TRUE(spinUntil([&] { return !s.screen->actionFailed.get(); }));
    EXPECT_EQ(s.source->log, (std::vector<QString>{"block c1", "remove c1"}));
}

TEST(CallSounds, RingWinsBusySoundsOnceAndAnswersSilence) {
    auto player = std::make_shared<FakePlayer>();
    ZVCallSoundRouter router(player);
    ZVOutgoingCall call;
    call.startedAt = 100;
    call.state = ZVCallState::ringing;
    router.update(call, false);
    router.update(call, false);
    router.update(call, true);
    router.update(call, false);
    call.state = ZVCallState::declined;
    router.update(call, false);
    router.update(call, false);
    call.state = ZVCallState::ringing;
    router.update(call, false);
    call.state = ZVCallState::busy;
    router.update(call, false);
    call.startedAt = 200;
    router.update(call, false);
    call.state = ZVCallState::accepted;
    router.update(call, false);
    EXPECT_EQ(player->calls, (std::vector<QString>{"stop", "ringback*", "stop", "ring*", "stop", "ringback*", "stop",
                                                   "busy", "stop", "ringback*", "stop", "stop", "busy", "stop"}));
    EXPECT_FALSE(router.current());
}

TEST(CallSounds, FindsFilesInTheOverrideThenTheResourcesAndSaysWhenNone) {
    QTemporaryDir override;
    QTemporaryDir resources;
    QDir(resources.path()).mkpath("Sounds");
    const auto touch = [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); };
    touch(override.filePath("vantrell-ring-5-modern.wav"));
    touch(resources.filePath("Sounds/vantrell-ring-5-modern.wav"));
    touch(resources.filePath("Sounds/vantrell-busy-A-standard.wav"));
    EXPECT_EQ(ZVCallSoundPlayer::url(ZVCallSound::ring, override.path(), resources.path()),
              override.filePath("vantrell-ring-5-modern.wav"));
    EXPECT_EQ(ZVCallSoundPlayer::url(ZVCallSound::busy, override.path(), resources.path()),
              resources.filePath("Sounds/vantrell-busy-A-standard.wav"));
    EXPECT_FALSE(ZVCallSoundPlayer::url(ZVCallSound::ringback, override.path(), resources.path()));

    std::vector<QString> lines;
    ZVCallSoundPlayer player(std::nullopt, std::nullopt, [&](const QString& line) { lines.push_back(line); });
    ZVCallSoundRouter router(std::shared_ptr<ZVSoundPlayer>(&player, [](ZVSoundPlayer*) {}));
    router.update(std::nullopt, true);
    EXPECT_EQ(lines, std::vector<QString>{"звук звонка vantrell-ring-5-modern.wav не найден или не читается "
                                          "(ZVKit_ZVContactsKit.bundle: нет) — без звука"});
    EXPECT_EQ(router.current(), (ZVCallSoundRouter::Current{ZVCallSound::ring, true}));
}

TEST(CallSounds, TheShippedFilesAreShortCleanWaves) {
    const auto folder = ZVCallSoundPlayer::moduleResources();
    ASSERT_TRUE(folder);
    for (const ZVCallSound sound : {ZVCallSound::ring, ZVCallSound::ringback, ZVCallSound::busy}) {
        const auto path = ZVCallSoundPlayer::url(sound, std::nullopt, folder);
        ASSERT_TRUE(path);
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto clip = readWave(file.readAll());
        ASSERT_TRUE(clip) << path->toStdString();
        const double seconds = double(clip->samples.size()) / clip->sampleRate;
        EXPECT_GT(seconds, 0.3);
        EXPECT_LE(seconds, 4.0);
        float peak = 0;
        for (const float v : clip->samples) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LT(peak, 0.9f) << "no clipping, and not shrill";
        EXPECT_LT(std::abs(clip->samples.front()), 0.01f) << "no click at the start";
        EXPECT_LT(std::abs(clip->samples.back()), 0.01f) << "no click at the loop point";
    }
    EXPECT_FALSE(readWave("RIFF\x10\0\0\0WAVEdata"));
}

} // namespace
} // namespace zv
