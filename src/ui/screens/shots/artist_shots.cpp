#include "ui/screens/shots/artist_shots.h"

#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/kit/chrome/video_frames.h"
#include "ui/kit/design/layout.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/performer_screen.h"
#include "ui/screens/shots/shot_clock.h"
#include "ui/screens/shots/shots.h"

namespace zv {
namespace {

/// Holds a view and what it needs, and lets that go only after the view is gone.
class Keeper : public View {
public:
    Keeper(QWidget* view, std::shared_ptr<void> kept) : view_(view), kept_(std::move(kept)) {
        setLayout(layers({view}));
    }
    ~Keeper() override { delete view_; }

private:
    QWidget* view_;
    std::shared_ptr<void> kept_;
};

void sixTakes(FakeBackend& backend) {
    backend.producerJoin();
    for (int take = 0; take < 6; ++take) {
        backend.startRecording();
        backend.stopRecording();
    }
}

void weakFor20Seconds(FakeBackend& backend, SessionModel& model, ShotClock& clock) {
    backend.weakLink(true);
    clock.advance(2);
    model.weakTick();
    model.gradeTick();
    clock.advance(15);
    model.gradeTick();
    clock.advance(3);
    model.gradeTick();
}

QString props(bool rec, bool numbers, bool drawer, bool notes, const QString& more = {}) {
    return QString("logic=%1&numbers=%2&initDrawer=%3&initNotes=%4%5")
        .arg(rec ? "rec" : "stop", numbers ? "true" : "false", drawer ? "true" : "false", notes ? "true" : "false",
             more);
}

std::vector<ArtistShots::Shot> makeShots() {
    using ArtistShots::percentEncoded;
    using B = FakeBackend;
    using M = SessionModel;
    using C = ShotClock;
    return {
        {"normal", props(false, true, false, false), [](B& b, M&, C&, ZVLang) { sixTakes(b); }},
        {"normal-nonum", props(false, false, false, false),
         [](B& b, M& m, C&, ZVLang) {
             sixTakes(b);
             m.showNumbers = false;
         }},
        {"rec-hold", props(true, true, false, false, "&state=" + percentEncoded(R"({"hold":60})")),
         [](B& b, M& m, C& c, ZVLang) {
             sixTakes(b);
             b.startRecording();
             const double now = c.now();
             c.setNow(now - 0.6);
             m.micPressBegan();
             c.setNow(now);
         }},
        {"mic-off", props(false, true, false, false, "&state=" + percentEncoded(R"({"muted":true})")),
         [](B& b, M& m, C&, ZVLang) {
             sixTakes(b);
             m.toggleMic();
         }},
        {"sound", props(false, true, true, false),
         [](B& b, M& m, C&, ZVLang) {
             sixTakes(b);
             m.soundOpen = true;
         }},
        {"sound-nonum", props(false, false, true, false),
         [](B& b, M& m, C&, ZVLang) {
             sixTakes(b);
             m.soundOpen = true;
             m.showNumbers = false;
         }},
        {"text", props(false, true, false, true),
         [](B& b, M&, C&, ZVLang) {
             sixTakes(b);
             b.giveLyrics(FakeBackend::sampleLyrics());
         }},
        {"notes", props(false, true, false, true),
         [](B& b, M&, C&, ZVLang lang) {
             const bool ru = lang == ZVLang::ru;
             sixTakes(b);
             b.giveNotes(FakeBackend::sampleNotebook(17, ru));
             b.producerSet(ParamKey::scene, ParamValue::choice(SceneKind::lyrics));
         }},
        {"notes-badge", props(false, true, false, false),
         [](B& b, M&, C&, ZVLang lang) {
             const bool ru = lang == ZVLang::ru;
             sixTakes(b);
             b.giveNotes(FakeBackend::sampleNotebook(17, ru));
         }},
        {"selfcam-off", props(false, true, false, false, "&initCam=false"),
         [](B& b, M&, C&, ZVLang) {
             sixTakes(b);
             b.inject(SessionEvents::Camera{false});
         }},
        {"camoff", props(false, true, false, false, "&prodCam=off"), [](B& b, M&, C&, ZVLang) { sixTakes(b); },
         RemoteVideo::off},
        {"weak", props(false, true, false, false, "&link=weak"),
         [](B& b, M& m, C& c, ZVLang) {
             b.producerJoin();
             weakFor20Seconds(b, m, c);
         }},
    };
}

} // namespace

QWidget* keptWith(QWidget* view, std::shared_ptr<void> kept) {
    return new Keeper(view, std::move(kept));
}

namespace ArtistShots {

const std::vector<QSize>& sizes() {
    static const std::vector<QSize> all{{1280, 800}, {1024, 640}};
    return all;
}

const std::vector<Shot>& shots() {
    static const std::vector<Shot> all = makeShots();
    return all;
}

QString percentEncoded(const QString& text) {
    QString encoded;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) != 0 && c < 0x80) {
            encoded += QChar(c);
        } else {
            encoded += QString("%%1").arg(c, 2, 16, QChar('0')).toUpper();
        }
    }
    return encoded;
}

Session model(const Shot& shot, ZVLang lang) {
    Session s;
    s.clock = std::make_shared<ShotClock>();
    s.backend = std::make_shared<FakeBackend>(Shots::names(lang), Shots::performers(lang), true);
    s.model = SessionModel::make(s.backend, ParamTable::standard(), *s.clock);
    s.backend->inject(SessionEvents::Format{SessionFormat{.sampleRate = 44100, .bpm = 123, .bits = 24}});
    s.backend->inject(SessionEvents::RemoteVideo{shot.video});
    s.backend->inject(SessionEvents::Camera{true});
    shot.setup(*s.backend, *s.model, *s.clock, lang);
    return s;
}

QWidget* view(const Shot& shot, ZVLang lang) {
    const Session s = model(shot, lang);
    auto hub = std::make_shared<MeterHub>();
    const bool micOn = s.model->flag(ParamKey::mic);
    hub->apply(FakeBackend::sampleFrame(micOn ? -12 : -120, -16, !micOn, false), std::nullopt, false);

    PerformerEnvironment environment;
    environment.performerVideo = PerformerVideoViews{.remote = [] { return new ZVVideoTestCard(true); },
                                                     .me = [] { return new ZVVideoTestCard(true); },
                                                     .detach = [] {},
                                                     .reattach = [] {}};
    environment.openArtistSettings = [] {};
    auto* screen = new PerformerScreen(
        s.model, L10n(lang),
        {.meters = hub, .viewState = std::make_shared<ArtistViewState>(), .environment = std::move(environment)});
    return keptWith(screen, std::make_shared<Session>(s));
}

int render(const QString& folder, bool flat) {
    const QString dir = flat ? folder : folder + "/r142";
    Shots::makeFolder(dir);
    Shots::Writer writer;
    for (const Shot& shot : shots()) {
        for (const QSize size : sizes()) {
            for (const ZVLang lang : kAllLangs) {
                const std::unique_ptr<QWidget> screen(view(shot, lang));
                const QString file =
                    QString("%1/our-%2-%3-%4.png").arg(dir, shot.name).arg(size.width()).arg(Shots::folderWord(lang));
                writer.write(*screen, size, 2, ZVColor::bg, file);
            }
        }
    }
    return writer.written();
}

} // namespace ArtistShots
} // namespace zv
