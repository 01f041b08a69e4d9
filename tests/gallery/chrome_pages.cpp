#include "support/views/gallery.h"
#include "ui/kit/chrome/device_banner.h"
#include "ui/kit/chrome/main_header.h"
#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/chrome/session_time.h"
#include "ui/kit/chrome/split_row.h"
#include "ui/kit/chrome/stage.h"
#include "ui/kit/chrome/video_frames.h"
#include "ui/kit/controls/buttons.h"
#include "ui/kit/design/label.h"

namespace zv {
namespace {

using test::constant;

GALLERY_PAGE(Chrome, Header) {
    const auto header = [&page](const ZVHeaderInfo& info, ZVTransportLamp lamp, int width) {
        const ZVMainHeader::Slots pieces{
            .timer = new ZVSessionTime("12:07", "", false),
            .transport = new ZVTransportButtons(lamp, "", "", ""),
            .link = new ZVHelpButton(constant(lamp == ZVTransportLamp::playing), ""),
            .tail = new ZVIconButton(ZVIcon::exit, page.text("Leave", "Выйти"), ZVIconButton::Size::header, {})};
        return sized(width, -1, new ZVMainHeader(VantrellProduct::artist, "", info, 18, pieces));
    };
    const ZVHeaderInfo normal{page.text("Night Train · Mira Holt", "Ночной поезд · Мира Холт"),
                              page.text("48 kHz · 24 bit", "48 кГц · 24 бита")};
    const ZVHeaderInfo lowDisk = ZVHeaderInfoRules::twoLines(
        page.text("Disk space is low — 12 minutes left", "Мало места на диске — осталось 12 минут"));
    const ZVHeaderInfo down{.line1 = page.text("The server cannot be reached", "Сервер недоступен"),
                            .button = page.text("Try again", "Повторить")};

    page.section("Roomy, stopped", {header(normal, ZVTransportLamp::stopped, 1000)});
    page.section("Warning, playing",
                 {header(ZVHeaderInfoRules::resolve({}, lowDisk, {}, normal), ZVTransportLamp::playing, 915)});
    page.section("Error, recording, tightest",
                 {header(ZVHeaderInfoRules::resolve(down, {}, {}, normal), ZVTransportLamp::recording, 850)});
    page.section("Pieces", {new ZVSessionTime("1:02:33", ""),
                            new ZVTransportButtons(ZVTransportLamp::recording, "", "", "", {}, {}, true)});
}

GALLERY_PAGE(Chrome, Stage) {
    ZVStageModel model{.initial = page.text("M", "М"),
                       .caption = page.text("Mira is listening", "Мира слушает"),
                       .top = ZVStageTop{ZVStageTop::Kind::pill, page.text("Talking", "Говорит"), ZVIcon::voice},
                       .topLeading = ZVPill::Content{page.text("Take 4", "Дубль 4")},
                       .bottomLeading = ZVPill::Content{page.text("Connected", "На связи"), ZVColor::ok},
                       .selfTile = ZVSelfTile::Content{page.text("S", "С"), page.text("You", "Вы"), ZVColor::copper}};
    auto* lyrics = new WrappingText(
        page.text("The night train rolls through sleeping towns", "Ночной поезд идёт сквозь спящие города"), Font{18});
    auto* panel = new Panel(zvPanelSurface, column({.padding = pad(20)}, {lyrics, stretch()}));
    page.section("Stage and panel",
                 {sized(900, 360,
                        new ZVSplitRow({.open = constant(true), .width = 300},
                                       new ZVStage(model, {.voice = &page.keep<ZVVoiceLevel>(0.1, 0.9)}), panel))});

    model.isRecording = true;
    model.top = ZVStageTop{ZVStageTop::Kind::recording, page.text("REC 01:24", "ЗАПИСЬ 01:24")};
    auto* shadowed = box(layers({new ZVStageBackground(12), new ZVVideoShadow(0.6, 12)}));
    page.section(
        "Recording with video, and a video's shadow",
        {sized(560, 260,
               new ZVStage(model, {.video = new ZVVideoTestCard(true), .selfVideo = new ZVVideoTestCard(true)})),
         sized(320, 260, shadowed)});
}

GALLERY_PAGE(Chrome, Cards) {
    auto& banner = page.keep<ZVDeviceBanner>();
    const ZVDeviceBanner::Texts lost{
        page.text("USB Audio was disconnected", "USB Audio отключено"),
        page.text("Now using the built-in microphone", "Теперь работает встроенный микрофон"),
        page.text("Open settings", "Открыть настройки")};
    page.section("Device banner", {banner.makeCard(ZVDeviceBanner::Kind::lost, lost),
                                   banner.makeCard(ZVDeviceBanner::Kind::back,
                                                   {page.text("USB Audio is back", "USB Audio снова работает")})});

    auto* marked = zvQuickHelp(new ZVIconButton(ZVIcon::headphones, "", ZVIconButton::Size::header, {}),
                               page.text("Headphone mix", "Микс в наушниках"),
                               page.text("Sets what you hear. The producer's recording does not change.",
                                         "Задаёт, что слышите вы. Запись у продюсера не меняется."),
                               true);
    auto* host = new Panel(zvPanelSurface, layers({aligned(marked, Qt::AlignTop | Qt::AlignHCenter)}, pad(12)));
    zvQuickHelpHost(host);
    page.section("Quick help and voice rings", {sized(340, 170, host), new ZVVoiceRing(0.0), new ZVVoiceRing(1.0)});
}

} // namespace
} // namespace zv
