#include "ui/screens/shots/artist_settings_shots.h"

#include "base/audio/fake_audio_devices.h"
#include "runtime/json.h"
#include "runtime/user_defaults.h"
#include "session/audio/performer_audio.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/signin/sign_in_view.h"
#include "ui/screens/account/account_tab_view.h"
#include "ui/screens/settings/artist_settings_view.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/shot_clock.h"
#include "ui/screens/shots/shots.h"

#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace zv::ArtistSettingsShots {
namespace {

constexpr QSize kWindow{660, 700};
constexpr ZVRGB kR462Ground{0x0F0B09};

const char* const kStageNames[] = {"applying", "applied", "failed", "refused", "take"};

ZVAudioDevice device(const char* uid, const char* name, int inputs, int outputs, double rate) {
    return ZVAudioDevice::withChannels(uid, name, inputs, outputs, rate);
}

const ZVAudioDevice kScarlett = device("R143-scarlett", "Focusrite Scarlett 2i2", 2, 2, 44100);
const ZVAudioDevice kR462Scarlett = device("R143-scarlett", "Focusrite Scarlett 2i2", 2, 2, 48000);
const ZVAudioDevice kMacMic = device("R143-mic", "MacBook Air Microphone", 1, 0, 48000);
const ZVAudioDevice kMacSpk = device("R143-spk", "MacBook Air Speakers", 0, 2, 48000);

using Box = std::vector<FakeBackend::BoxTake>;
const Box kBoxA{{2'000'000'000, true}, {1'400'000'000, true}};
const Box kBoxAB{
    {2'000'000'000, true}, {1'400'000'000, true}, {900'000'000, false}, {700'000'000, false}, {600'000'000, false}};

std::vector<int> channels(const ChannelPair& pair) {
    std::vector<int> present;
    for (const int channel : pair) {
        if (channel > 0) present.push_back(channel);
    }
    return present;
}

/// Plays a change of buffer, or of device, through the feedback up to `stage`, at times that it sets itself.
void playFeedback(Fixture& f, T06 stage) {
    PerformerAudio& audio = *f.audio;
    f.engine = audio.resolved();
    audio.fact = [&f]() -> std::optional<ZVAudioNow> {
        if (!f.engineRunning) return std::nullopt;
        const ZVAudioResolved& e = f.engine;
        const std::optional<ZVAudioDevice> in = e.inputDevice();
        return ZVAudioNow{.outUID = e.device ? std::optional(e.device->uid) : std::nullopt,
                          .outCh = channels(e.outCh),
                          .inUID = in ? std::optional(in->uid) : std::nullopt,
                          .inCh = channels(e.inCh),
                          .bufferFrames = f.refuse ? 128 : e.bufferFrames.value_or(256),
                          .sampleRate = 44100,
                          .bufferAsked = e.bufferFrames};
    };
    audio.apply = [&f](const ZVAudioResolved& next) {
        f.audio->engineStopped();
        f.engine = next;
        f.engineRunning = !f.moved;
        if (!f.moved) f.audio->engineStarted();
    };
    audio.enableApplyFeedback(false, f.clock);
    const std::shared_ptr<PerformerAudio::Feedback> feedback = audio.feedback();
    if (!feedback) return;
    const auto at = [&f](double t) { f.clock.setBoth(t); };
    const auto tick = [&](double t) {
        at(t);
        feedback->tick(t);
    };
    at(0);
    audio.setBuffer(64);
    tick(0.7);
    tick(5);
    at(10);
    switch (stage) {
    case T06::applying: audio.setBuffer(32); break;
    case T06::applied:
        audio.setBuffer(32);
        tick(10.7);
        tick(11);
        break;
    case T06::failed:
        f.moved = true;
        audio.setDevice(QString("R143-spk"));
        tick(10.7);
        break;
    case T06::refused:
        f.refuse = true;
        audio.setBuffer(32);
        tick(10.7);
        break;
    case T06::take:
        audio.setBuffer(32);
        tick(10.3);
        audio.setRecording(true);
        tick(11);
        break;
    }
}

} // namespace

std::shared_ptr<Fixture> make(const Shot& shot, ZVLang lang) {
    auto f = std::make_shared<Fixture>();
    ZVAudioChoice choice{.deviceUID = QString("R143-scarlett"), .deviceName = QString("Focusrite Scarlett 2i2")};
    AudioDevices list{kScarlett, kMacMic, kMacSpk};
    if (shot.r462) {
        list = {kR462Scarlett, kMacMic, kMacSpk};
        choice.bufferFrames = 128;
        choice.talkGainDB = 4;
        choice.inGainDB = 6;
        if (*shot.r462 == "stereo-guitar") {
            choice.inputStereo = true;
            choice.talkUID = "R143-mic";
            choice.talkName = "MacBook Air Microphone";
        } else if (*shot.r462 == "missing") {
            choice.talkUID = "R462-shure";
            choice.talkName = "Shure MV7";
        } else if (*shot.r462 == "speakers") {
            choice.listenSpeakers = true;
        } else if (*shot.r462 == "speakers-di") {
            choice.listenSpeakers = true;
            choice.inMonitorChoice = true;
        }
    }
    f->suite.setData(PerformerAudio::defaultsKey, dumpJson(choice.toJson()));
    f->devices = std::make_shared<ZVFakeAudioDevices>(list, "R143-mic", "R143-spk");
    f->audio = std::make_unique<PerformerAudio>(f->devices, f->suite);
    f->audio->engineStarted();
    if (shot.lost) f->devices->unplug("R143-scarlett");
    if (shot.t06) playFeedback(*f, *shot.t06);
    f->audio->setRecording(shot.take);

    f->backend = std::make_shared<FakeBackend>(Shots::names(lang), Shots::performers(ZVLang::en), true);
    f->model = SessionModel::make(f->backend, ParamTable::standard());
    f->backend->producerJoin();
    f->backend->inject(SessionEvents::Me{Shots::performers(ZVLang::en)});
    f->model->showNumbers = shot.numbers;
    if (shot.box) {
        f->backend->fillBox(*shot.box);
        if (shot.take) f->backend->startRecording();
    }
    f->prefs = std::make_unique<PerformerPrefs>(nullptr);
    f->prefs->bbLimit = shot.limit;

    f->state = std::make_unique<ArtistSettingsState>();
    ArtistSettingsState& state = *f->state;
    state.tab = shot.tab;
    if (shot.r462) {
        state.staticStereo = ZVStereoReading(ZVMeterReading(-14, -17, -14), ZVMeterReading(-26, -29, -26));
    }
    if (!shot.t06) state.staticLevel = -20.0;
    state.version = "0.1";
    state.disk = [](const QString&) { return std::optional(ZVDiskSpace{182'000'000'000, 1'000'000'000'000}); };
    state.folderStatus = [](const RecordingFolders::Choice&) {
        return RecordingFolderStatus{.path = "/home/nika/.local/share/Vantrell Doveda/blackbox",
                                     .custom = false,
                                     .available = true,
                                     .volume = "Macintosh HD"};
    };
    state.cameras = std::vector<CameraInfo>{{"facetime", "FaceTime HD"}};
    if (shot.account) {
        std::optional<ZVAccountHub::SyncLine> sync;
        if (shot.sync) sync = ZVAccountHub::SyncLine{*shot.sync, systemClock().now()};
        if (sync && sync->kind != ZVAccountHub::SyncLine::Kind::synced) sync->time.reset();
        f->hub = ZVAccountHub::preview(ZVAppKind::artist, *shot.account, lang == ZVLang::ru, systemClock().now(), sync);
        state.account = f->hub;
    }
    return f;
}

namespace {

QWidget* viewOf(const Shot& shot, ZVLang lang, const std::shared_ptr<Fixture>& f, std::optional<int> sessionRate) {
    const L10n strings(lang, Shots::names(lang));
    auto* window = new ArtistSettingsView({.model = [f]() -> SessionModel& { return *f->model; },
                                           .audio = *f->audio,
                                           .prefs = *f->prefs,
                                           .state = *f->state,
                                           // NOLINTNEXTLINE(performance-no-automatic-move): a copy for each call.
                                           .strings = [strings] { return strings; },
                                           .sessionRate = [sessionRate] { return sessionRate; },
                                           .drawsTitleBar = true,
                                           .accountPage = [lang](ZVAccountHub& hub) -> QWidget* {
                                               return new ZVAccountTabView(hub, ZVAccountStrings::forLang(lang));
                                           }});
    if (shot.tab == ArtistSettingsTab::shortcuts) {
        setEnvironment(window, &Environment::zvSettingsScrolledTo, ZVSettingsScrollEdge::top);
    } else if (shot.t06) {
        setEnvironment(window, &Environment::zvSettingsScrolledTo, ZVSettingsScrollEdge::bottom);
    }
    return keptWith(window, f);
}

} // namespace

QString rawValue(T06 stage) {
    return kStageNames[static_cast<int>(stage)];
}

std::optional<T06> t06Named(const QString& raw) {
    for (int index = 0; index < 5; ++index) {
        if (raw == kStageNames[index]) return static_cast<T06>(index);
    }
    return std::nullopt;
}

QString Shot::refProps() const {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    return QString(R"({"tab":"%1","numbers":%2,"take":%3,"lost":%4})")
        .arg(zv::rawValue(tab), flag(numbers), flag(take), flag(lost));
}

using Sync = ZVAccountHub::SyncLine::Kind;

const std::vector<Shot>& shots() {
    using enum ArtistSettingsTab;
    static const std::vector<Shot> all{
        {.name = "gen", .tab = gen},
        {.name = "gen-nonum", .tab = gen, .numbers = false},
        {.name = "sound", .tab = sound},
        {.name = "sound-nonum", .tab = sound, .numbers = false},
        {.name = "sound-take", .tab = sound, .take = true},
        {.name = "sound-lost", .tab = sound, .lost = true},
        {.name = "cam", .tab = cam},
        {.name = "mix", .tab = mix, .account = true, .sync = Sync::synced},
        {.name = "shortcuts", .tab = shortcuts},
        {.name = "account", .tab = account, .account = false},
        {.name = "account-in", .tab = account, .account = true},
        {.name = "r349-account-synced", .tab = account, .account = true, .sync = Sync::synced},
        {.name = "r349-account-offline", .tab = account, .account = true, .sync = Sync::offline},
    };
    return all;
}

const std::vector<Shot>& t05() {
    using enum ArtistSettingsTab;
    static const std::vector<Shot> all{
        {.name = "t05-storage-normal", .tab = storage, .box = kBoxA},
        {.name = "t05-storage-pending", .tab = storage, .box = kBoxAB},
        {.name = "t05-storage-take", .tab = storage, .take = true, .box = kBoxAB},
        {.name = "t05-storage-limit20", .tab = storage, .box = kBoxA, .limit = BlackBoxLimit::gb20},
        {.name = "t05-storage-engine-now", .tab = storage},
    };
    return all;
}

const std::vector<Shot>& t06() {
    static const std::vector<Shot> all = [] {
        std::vector<Shot> made;
        for (int index = 0; index < 5; ++index) {
            const auto stage = static_cast<T06>(index);
            made.push_back({.name = "t06-" + rawValue(stage),
                            .tab = ArtistSettingsTab::sound,
                            .take = stage == T06::take,
                            .t06 = stage});
        }
        return made;
    }();
    return all;
}

QWidget* view(const Shot& shot, ZVLang lang) {
    return viewOf(shot, lang, make(shot, lang), shot.r462 ? 48000 : 44100);
}

int render(const QString& folder) {
    Shots::Writer writer;
    for (const ZVLang lang : kAllLangs) {
        const QString dir = folder + "/r143/" + Shots::folderWord(lang);
        Shots::makeFolder(dir);
        for (const Shot& shot : shots()) {
            const std::unique_ptr<QWidget> window(view(shot, lang));
            writer.write(*window, kWindow, 2, ZVColor::bg, dir + "/our-settings-" + shot.name + ".png");
        }
    }
    return writer.written();
}

namespace {

/// The outline of a sheet that hangs from a window's title bar: square at the top, rounded at the bottom.
QPainterPath sheetOutline(QSizeF size, double radius) {
    const double w = size.width();
    const double h = size.height();
    const double r = std::min({radius, w / 2, h});
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), 270, -90);
    path.closeSubpath();
    return path;
}

/// `content` cut to a sheet's outline, with a hairline drawn inside it.
class Sheet : public View {
public:
    explicit Sheet(QWidget* content) : content_(content) {
        auto* border = new Canvas({}, [](QPainter& painter, const QRectF& bounds) {
            strokeLine(painter, sheetOutline(bounds.size(), kRadius).translated(0.5, -0.5), ZVVantrell::lineStrong, 1);
        });
        border->setAttribute(Qt::WA_TransparentForMouseEvents);
        setLayout(layers({content, border}));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        View::resizeEvent(event);
        content_->setMask(QRegion(sheetOutline(event->size(), kRadius).toFillPolygon().toPolygon()));
    }

private:
    static constexpr double kRadius = 12;
    QWidget* content_;
};

/// The sign-in form as a sheet over the settings window, dimmed.
QWidget* signInOverWindow(ZVLang lang) {
    const Shot signedOut{.name = "s", .tab = ArtistSettingsTab::account, .account = false};
    QWidget* window = view(signedOut, lang);
    std::shared_ptr<ZVAccountHub> hub =
        ZVAccountHub::preview(ZVAppKind::artist, false, lang == ZVLang::ru, systemClock().now());
    std::shared_ptr<ZVSignInModel> model = hub->beginWindowSignIn(ZVSignInModel::Step::signIn);
    model->email = "nika@example.com";
    model->password = "dummy-words";
    auto* form = new ZVSignInView(model, "ARTIST", ZVSignInStrings::load(lang),
                                  {.social = {.apple = [] {}, .google = [] {}},
                                   .onCancel = [] {},
                                   .cancelTitle = ZVAccountStrings::forLang(lang).cancel});
    auto* sheet = new Sheet(form);
    auto* dim = new Panel(Plate{.fill = ZVColor::black.opacity(0.55)},
                          column({}, {aligned(sheet, Qt::AlignHCenter | Qt::AlignTop), stretch()}));
    auto* stack = new View;
    stack->setLayout(layers({window, dim}));
    return keptWith(stack, hub);
}

} // namespace

int renderR435(const QString& folder, ZVLang lang) {
    using enum ArtistSettingsTab;
    const std::vector<Shot> windows{
        {.name = "general", .tab = gen, .account = true},
        {.name = "audio", .tab = sound, .account = true},
        {.name = "video", .tab = cam, .account = true},
        {.name = "mix", .tab = mix, .account = true, .sync = Sync::synced},
        {.name = "storage",
         .tab = storage,
         .account = true,
         .box = Box{{3'000'000'000, true}, {3'400'000'000, true}, {900'000'000, false}, {600'000'000, false}}},
        {.name = "account", .tab = account, .account = true, .sync = Sync::synced},
        {.name = "account-guest", .tab = account, .account = false},
    };
    Shots::makeFolder(folder);
    Shots::Writer writer;
    for (const int scale : {1, 2}) {
        const auto file = [&](const QString& name) {
            return QString("%1/settings-artist-%2@%3x.png").arg(folder, name).arg(scale);
        };
        for (const Shot& shot : windows) {
            const std::unique_ptr<QWidget> window(view(shot, lang));
            writer.writeNatural(*window, kWindow.width(), scale, kR462Ground, file(shot.name));
        }
        const std::unique_ptr<QWidget> composite(signInOverWindow(lang));
        writer.write(*composite, kWindow, scale, kR462Ground, file("signin"));
    }
    return writer.written();
}

int renderR462(const QString& folder) {
    Shots::makeFolder(folder);
    Shots::Writer writer;
    for (const ZVLang lang : kAllLangs) {
        for (const char* variant : {"mono", "stereo-guitar", "missing"}) {
            const Shot shot{
                .name = variant, .tab = ArtistSettingsTab::sound, .account = true, .r462 = QString(variant)};
            for (const int scale : {1, 2}) {
                const std::unique_ptr<QWidget> window(view(shot, lang));
                const QString file =
                    QString("%1/artist-audio-%2-%3@%4x.png").arg(folder, variant, Shots::folderWord(lang)).arg(scale);
                writer.writeNatural(*window, kWindow.width(), scale, kR462Ground, file);
            }
        }
    }
    return writer.written();
}

} // namespace zv::ArtistSettingsShots
