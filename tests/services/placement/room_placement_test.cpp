#include "services/placement/region_survey.h"
#include "services/placement/room_move.h"
#include "services/placement/studio_room.h"
#include "support/qt/spin.h"

#include <QObject>
#include <gtest/gtest.h>

#include <map>

namespace zv {
namespace {

using namespace RoomRegion;

const QString kFra = "https://fra.s.test";
const QString kFraPipe = "https://fra-ru.s.test";
const QString kAms = "https://ams.s.test";
const QString kMsk = "https://msk.s.test";
const BootstrapList kList{
    .nodes = {{"ams", "eu", kAms, {}, {}, 20}, {"msk", "Ru", kMsk, {}, {}, 10}, {"fra", "eu", kFra, {}, {}, 10}}};

TEST(RoomRegion, OnlyAHostWithAPlainFirstLabelHasAPipe) {
    EXPECT_EQ(pipeHub("https://Fra.s.test:8443/"), "https://Fra-ru.s.test:8443/");
    for (const char* hub : {"https://fra-ru.s.test", "https://localhost", "https://.s.test", "fra.s.test"}) {
        EXPECT_EQ(pipeHub(hub), std::nullopt) << hub;
    }
    EXPECT_EQ(surveyTargets(kList), QStringList({kFra, kMsk, kAms, kFraPipe, "https://ams-ru.s.test"}));
    EXPECT_EQ(performerHubs("FRA.s.test:443", true, kList, true), QStringList({kFraPipe, "FRA.s.test:443"}));
    EXPECT_EQ(performerHubs(kFra, std::nullopt, kList, true), QStringList({kFra}));
}

TEST(RoomRegion, ASurveyAsksEachHubOnceAndBelievesTheFirstRegion) {
    const std::map<QString, Answer> answers = {
        {"a", {true, {}}}, {"b", {true, 1}}, {"c", {true, 0}}, {"dead", {false, 0}}};
    QStringList asked;
    const Ask ask = [&](QUrl url) -> Task<Answer> {
        asked << url.path();
        co_return answers.at(url.host());
    };
    const Survey result =
        test::await(survey({"https://dead", "https://a/", "https://b", "https://c", "https://b", "https://a b"}, ask));
    EXPECT_EQ(result, (Survey{{"https://a/", "https://b", "https://c"}, 1}));
    EXPECT_EQ(asked, QStringList(4, "/v1/region"));

    for (const char* body : {R"({"ru": 2})", R"({"ru": "1"})", R"({"ru": true})", "1"})
        EXPECT_EQ(regionOf({200, {}, body}), std::nullopt);
    EXPECT_EQ(regionOf({201, {}, R"({"ru": 1})"}), std::nullopt);
}

TEST(RoomRegion, ABlockingSurveyGivesUpWithoutRunningTheCallersEventLoop) {
    bool callersWorkRan = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&] { callersWorkRan = true; }, Qt::QueuedConnection);
    const Ask never = [](QUrl) -> Task<Answer> { co_return co_await Promise<Answer>(); };
    EXPECT_EQ(surveyBlocking({kFra}, 0, never), Survey());
    EXPECT_FALSE(callersWorkRan);
}

TEST(StudioRoom, StaysOnTheProducersSideAndSaysWhy) {
    const struct {
        Survey survey;
        std::set<QString> avoid;
        Pick expected;
    } cases[] = {
        {{{kMsk, kFra}, 1}, {"msk"}, {kMsk, "msk", Status::ok, "в РФ — комната на msk"}},
        {{{kFra}, 1},
         {},
         {kMsk, "msk", Status::ruDown, "в РФ, а узлы РФ не отвечают — комнаты нет (к eu1 из РФ — ТСПУ)"}},
        {{{kFra, kAms, kFraPipe}, 0},
         {"fra", "unlisted"},
         {kAms, "ams", Status::ok,
          "вне РФ — комната на ams (не ru; артист из РФ — через трубу) (fra — вердикт R959 «комната умерла», первым не берётся)"}},
        {{{kFraPipe}, 0},
         {},
         {kFra, "fra", Status::abroadDown, "вне РФ, а зарубежный узел не отвечает — комнаты вне РФ нет"}},
        {{{kMsk, kAms}, 0},
         {"msk"},
         {kMsk, "msk", Status::ok,
          "вне РФ, но труба eu1-ru не отвечает — комната на msk (как до R948: артисту из РФ к eu1 напрямую нельзя)"}},
        {{}, {}, {kFra, "fra", Status::ok, "регион сети неизвестен — узел списка по приоритету (как до R948)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studioRoom(kList, c.survey, c.avoid), c.expected) << c.expected.why.toStdString();

    EXPECT_EQ(studioRoom({}, Survey(), {}).hub, Bootstrap::fallbackHub());
    EXPECT_EQ(accountRoomHub({kMsk}, false, kList), std::nullopt);
    EXPECT_EQ(accountRoomHub({kMsk}, true, kList), kMsk);
}

TEST(StudioRoom, JudgesAPairByItsRoomAndItsSide) {
    EXPECT_EQ(pairStatus(false, true, "fra", {"fra"}, kList), Status::ruDown);
    EXPECT_EQ(pairStatus(false, false, "fra", {"fra"}, kList), Status::ok);
    EXPECT_EQ(pairStatus(false, false, "fra", {"ams"}, kList), Status::roomDown);
    EXPECT_EQ(pairStatus(false, false, "fra", {"msk"}, kList), Status::abroadDown);
}

TEST(RoomMove, MovesOnlyWhenTheOldHubIsDeadAndTheReserveIsNot) {
    using namespace RoomMove;
    const Probe oldDead{false, true};
    EXPECT_EQ(decide(5.9, Loss{0}, true, oldDead), Decision::wait);
    EXPECT_EQ(decide(6, Loss{0}, true, oldDead), Decision::move);
    EXPECT_EQ(decide(6, Loss{0}, true, Probe{false, false}), Decision::survey);
    EXPECT_EQ(decide(0, Loss{0, true}, true, {}), Decision::move);
    EXPECT_EQ(decide(9, Loss{0, true}, false, oldDead), Decision::wait);

    EXPECT_EQ(reserve(false, kFra, kList, {}, {}).value().name, "ams");
    EXPECT_EQ(reserve(false, "fra", kList, {kAms}, {}), std::nullopt);
    EXPECT_EQ(reserve(true, {}, kList, {}, std::set{kFra, kAms}), std::nullopt);
}

} // namespace
} // namespace zv
