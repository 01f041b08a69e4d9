// The scenario records: session states described by switches, turned into models and windows.

#include "base/notes/note_demo.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/paint.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/notepad/notepad_content.h"
#include "ui/screens/session/performer_screen.h"
#include "ui/screens/session/session_texts.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/artist_test_frame.h"
#include "ui/screens/shots/shot_clock.h"
#include "ui/screens/shots/shots.h"

#include <QResizeEvent>

#include <algorithm>

namespace zv::ArtistShots {
namespace {

constexpr NoteTabID kLyricsTab = 17;
constexpr double kPortrait = 9.0 / 16;
constexpr double kLandscape = 16.0 / 9;
constexpr int kTitleBar = 28;

std::vector<T02> makeT02() {
    const auto tl = StageCorner::topLeft;
    return {
        {.name = "t02-normal", .hover = true},
        {.name = "t02-swap", .swapped = true, .hover = true},
        {.name = "t02-swap-tl-sound", .swapped = true, .corner = tl, .sound = true, .hover = true},
        {.name = "t02-corner-tr", .corner = StageCorner::topRight},
        {.name = "t02-swap-portrait", .swapped = true, .myPortrait = true, .hover = true},
        {.name = "t02-portrait-remote", .remotePortrait = true},
        {.name = "t02-swap-rec", .swapped = true, .rec = true},
        {.name = "t02-swap-camoff", .swapped = true, .remote = RemoteVideo::off},
        {.name = "t02-swap-weak-bl", .swapped = true, .corner = StageCorner::bottomLeft, .weak = true},
    };
}

/// The notepad's window, drawn as the window manager would frame it, for a picture of the detached notepad.
class NotepadWindowPicture : public Panel {
public:
    NotepadWindowPicture(SessionModel& model, const L10n& t)
        : Panel(Plate{.radius = 10,
                      .fill = ZVVantrell::panel,
                      .border = ZVVantrell::lineStrong,
                      .shadow = {ZVColor::black.opacity(0.5), 24, 12}},
                column({}, {new NotepadContent(model, SessionTexts(t), true)})),
          title_(L10n::fill(t.table(), "nb_window_title", t.producerName, t.hasName())) {
        layout()->setContentsMargins(0, kTitleBar, 0, 0);
        setOverflow(36);
    }

protected:
    void paint(QPainter& painter) override {
        Panel::paint(painter);
        constexpr double kDot = 12;
        constexpr double kGap = 8;
        constexpr double kInset = 12;
        const ZVRGB dots[] = {ZVRGB(0xFF5F57), ZVRGB(0xFEBC2E), ZVRGB(0x28C840)};
        for (int index = 0; index < 3; ++index) {
            const QPointF centre(kInset + kDot / 2 + index * (kDot + kGap), kTitleBar / 2.0);
            painter.fillPath(Shape::circle(centre, kDot).path(), QColor(dots[index]));
        }
        paintText(painter, QRectF(0, 0, width(), kTitleBar), title_, Font{13, QFont::DemiBold}, ZVVantrell::textDim);
    }

private:
    QString title_;
};

/// The main window with the notepad's window floating over its right side.
class WithNotepadWindow : public View {
public:
    WithNotepadWindow(QWidget* screen, QWidget* notepad) : notepad_(notepad) {
        setLayout(layers({screen}));
        notepad->setParent(this);
        notepad->raise();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        View::resizeEvent(event);
        notepad_->setGeometry(t13WindowFrame(event->size()));
        notepad_->raise();
    }

private:
    QWidget* notepad_;
};

} // namespace

const std::vector<T02>& t02() {
    static const std::vector<T02> all = makeT02();
    return all;
}

const std::vector<T02>& t03() {
    static const std::vector<T02> all{
        {.name = "t03-normal", .seconds = 2537},
        {.name = "t03-rec", .rec = true, .seconds = 2537},
        {.name = "t03-weak", .rec = true, .weak = true, .seconds = 3829},
        {.name = "t03-reconnect", .seconds = 3849, .reconnecting = true},
    };
    return all;
}

const std::vector<T02>& t05() {
    static const std::vector<T02> all{
        {.name = "t05-low-space", .seconds = 2537, .lowSpace = true},
        {.name = "t05-low-space-sound", .sound = true, .seconds = 2537, .lowSpace = true},
        {.name = "t05-low-space-rec", .rec = true, .seconds = 2537, .lowSpace = true},
        {.name = "t05-low-space-weak", .rec = true, .weak = true, .seconds = 2537, .lowSpace = true},
        {.name = "t05-low-space-swap", .swapped = true, .seconds = 2537, .lowSpace = true},
    };
    return all;
}

T02 t04(const QString& producer, const QString& name, ZVScribbleStyle scribble) {
    return {.name = name, .sound = true, .seconds = 2537, .producer = producer, .scribble = scribble};
}

T02Session t02Model(const T02& c, ZVLang lang) {
    Session s;
    s.clock = std::make_shared<ShotClock>();
    s.backend = std::make_shared<FakeBackend>(c.producer.value_or(Shots::names(lang)), Shots::performers(lang), true);
    s.model = SessionModel::make(s.backend, ParamTable::standard(), *s.clock);
    FakeBackend& b = *s.backend;
    SessionModel& m = *s.model;

    b.inject(SessionEvents::Format{SessionFormat{.sampleRate = 44100, .bpm = 123, .bits = 24}});
    b.inject(SessionEvents::RemoteVideo{c.remote});
    b.inject(SessionEvents::Camera{true});
    b.inject(
        SessionEvents::VideoAspect{c.remotePortrait ? kPortrait : kLandscape, c.myPortrait ? kPortrait : kLandscape});
    b.producerJoin();
    if (c.seconds > 0) {
        s.clock->advance(c.seconds);
        m.sessionTick();
    }
    b.producerJoin();
    for (int take = 0; take < 6; ++take) {
        b.startRecording();
        b.stopRecording();
    }
    if (c.rec) b.startRecording();
    if (c.weak) {
        b.weakLink(true);
        s.clock->advance(2);
        m.weakTick();
        m.gradeTick();
        s.clock->advance(15);
        m.gradeTick();
        s.clock->advance(3);
        m.gradeTick();
    }
    if (c.reconnecting) {
        // The producer dropped out without a goodbye, as the engine reports a peer that went silent.
        b.linkUp(false);
        b.inject(SessionEvents::ProducerLeft{});
    }
    if (c.lowSpace) b.troubles({Trouble::bbSpace});
    m.sessionTick();
    m.soundOpen = c.sound;
    m.videoSwapped = c.swapped;
    if (c.preset) {
        applyPresetShot(*c.preset, m.presets(), [&m] { m.set("delay", ParamValue::level(0.25)); });
    }
    for (const auto& [key, value] : c.fx) (void)m.setFx(key, value); // a map is already in key order
    if (c.t13) {
        const bool ru = lang == ZVLang::ru;
        const L10n t(lang);
        const QString lyricsName = L10n::fill(t.table(), "lyrics_tab", {}, false);
        b.giveNotes(FakeBackend::t13Notebook(ru, lyricsName));
        b.producerSet(ParamKey::scene, ParamValue::choice(SceneKind::lyrics));
        m.selectNote(kLyricsTab);
        m.noteSel.edit()[kLyricsTab] = ZVNoteDemo::lyrics(ru, 1, 2).selection;
        if (*c.t13 == T13Notepad::window) {
            m.noteZoom = 125;
            m.notepadDetached = true;
            if (m.textOpen()) m.toggleLyrics();
        }
    }
    auto view = std::make_shared<ArtistViewState>();
    view->corner = c.corner;
    return {s, view};
}

QWidget* screen(const T02Session& session, const T02& c, ZVLang lang) {
    auto hub = std::make_shared<MeterHub>();
    hub->apply(FakeBackend::sampleFrame(-12, -16, false, false), std::nullopt, false);
    const double remote = c.remotePortrait ? kPortrait : kLandscape;
    const double mine = c.myPortrait ? kPortrait : kLandscape;
    using Mode = ArtistTestFrame::Mode;
    const auto frame = [](double aspect, Mode mode, bool mirrored) {
        return [=] { return new ArtistTestFrame(aspect, mode, mirrored); };
    };
    PerformerEnvironment environment;
    environment.performerVideo = PerformerVideoViews{.remote = frame(remote, Mode::fit, false),
                                                     .me = frame(mine, Mode::fill, true),
                                                     .detach = [] {},
                                                     .reattach = [] {},
                                                     .backdrop = frame(remote, Mode::backdrop, false),
                                                     .meFit = frame(mine, Mode::fit, true),
                                                     .meBackdrop = frame(mine, Mode::backdrop, true),
                                                     .dropBackdrop = frame(remote, Mode::dropBackdrop, false)};
    environment.artistPipHover = c.hover;
    environment.openArtistSettings = [] {};
    auto* window =
        new PerformerScreen(session.session.model, L10n(lang),
                            {.meters = hub, .viewState = session.view, .environment = std::move(environment)});
    setEnvironment(window, &Environment::zvScribbleStyle, c.scribble);
    return keptWith(window, std::make_shared<T02Session>(session));
}

QWidget* t02View(const T02& scenario, ZVLang lang) {
    return screen(t02Model(scenario, lang), scenario, lang);
}

QRect t13WindowFrame(QSize size) {
    const int w = size.width() >= 1200 ? 420 : 360;
    return {size.width() - w - 28, 44, w, size.height() - 192};
}

QWidget* t13WindowView(const T02& scenario, ZVLang lang, QSize) {
    const T02Session session = t02Model(scenario, lang);
    QWidget* window = screen(session, scenario, lang);
    auto* notepad = new NotepadWindowPicture(*session.session.model, L10n(lang, Shots::names(lang)));
    return keptWith(new WithNotepadWindow(window, notepad), std::make_shared<T02Session>(session));
}

} // namespace zv::ArtistShots
