/// Renders the window in its main states to artifacts/session/, for a person to look at.

#include "support/basics/build_paths.h"
#include "support/views/fresh_glyphs.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/session/demo_session.h"
#include "ui/screens/session/notepad/notepad_content.h"
#include "ui/screens/session/stage/placeholders.h"

#include <map>

namespace zv::test {
namespace {

struct Scene {
    const char* name;
    void (*play)(DemoSession&, bool russian);
};

void talkDrops(DemoSession& session) {
    session.backend->inject(SessionEvents::TalkPeer{true});
    session.backend->inject(SessionEvents::TalkPeer{false});
    session.clock.advance(20);
}

const Scene kScenes[] = {
    {"waiting",
     [](DemoSession& s, bool) {
         s.backend->producerLeave();
         s.backend->inject(SessionEvents::ProducerQuit{});
     }},
    {"not-secure",
     [](DemoSession& s, bool) {
         s.backend->producerLeave();
         s.backend->inject(SessionEvents::ProducerQuit{});
         s.model->keyMismatch = true;
         s.model->onEnterLink = [] {};
         s.model->soundOpen = true;
     }},
    {"video", [](DemoSession& s, bool) { s.environment.artistPipHover = true; }},
    {"recording",
     [](DemoSession& s, bool) {
         s.backend->startRecording();
         s.model->micPressBegan();
         s.clock.advance(0.6);
     }},
    {"sound",
     [](DemoSession& s, bool) {
         s.model->soundOpen = true;
         s.backend->producerSet("music", ParamValue::level(0.6));
         s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::off});
         s.backend->startRecording();
         s.backend->stopRecording();
         s.model->toggleMic();
     }},
    {"lyrics",
     [](DemoSession& s, bool) {
         s.backend->giveLyrics(FakeBackend::sampleLyrics());
         s.model->set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
         s.backend->inject(SessionEvents::RemoteShare{RemoteShare{true}});
         s.video.edit()->face = s.video.peek()->me;
     }},
    {"notes",
     [](DemoSession& s, bool russian) {
         s.backend->giveNotes(FakeBackend::t13Notebook(russian, russian ? "Текст" : "Lyrics"));
         s.backend->producerSet(ParamKey::scene, ParamValue::choice(SceneKind::lyrics));
         s.video.edit()->detached = true;
     }},
    {"weak",
     [](DemoSession& s, bool russian) {
         s.backend->weakLink(true);
         s.clock.advance(30);
         s.backend->inject(SessionEvents::Camera{false});
         s.environment.inviteOffer = InviteOffer{};
         s.environment.audioBanner = QString(russian ? "Аудиоустройство отключено" : "The audio device is unplugged");
     }},
    {"portrait",
     [](DemoSession& s, bool) {
         s.backend->inject(SessionEvents::VideoAspect{16.0 / 9, 9.0 / 16});
         s.video.edit()->meBackdrop = s.video.peek()->me;
         s.model->videoSwapped = true;
     }},
    {"drop", [](DemoSession& s, bool) { talkDrops(s); }},
    {"drop-camera-off",
     [](DemoSession& s, bool) {
         s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::off});
         talkDrops(s);
     }},
    {"lost",
     [](DemoSession& s, bool) {
         s.backend->linkUp(false);
         s.clock.advance(20);
     }},
    {"project", [](DemoSession& s, bool) { s.backend->showProject(true); }},
};

QString pictureName(const char* scene, ZVLang lang, QSize size) {
    return QString("session/%1.%2.%3.png").arg(scene, rawValue(lang)).arg(size.width());
}

QImage draw(QWidget& view, const QString& name, QSize size) {
    const auto picture = ZVRender::image(view, size);
    EXPECT_TRUE(picture) << name.toStdString();
    EXPECT_EQ(ZVRender::truncation(view, size), std::nullopt) << name.toStdString();
    return picture ? picture->image() : QImage();
}

void save(const QImage& picture, const QString& name) {
    EXPECT_TRUE(picture.save(QString::fromStdString(artifactPath(name.toStdString())))) << name.toStdString();
}

QImage render(const Scene& scene, ZVLang lang, QSize size) {
    const bool russian = lang == ZVLang::ru;
    DemoSession session(russian ? "Тарвин" : "Tarvin Oke", true, russian ? "Велса" : "Velsa");
    session.joinWithVideo();
    session.hub->apply(FakeBackend::sampleFrame(-12, -16, false, false), {}, false);
    scene.play(session, russian);
    const std::unique_ptr<PerformerScreen> screen(session.makeScreen(L10n(lang)));
    return draw(*screen, pictureName(scene.name, lang, size), size);
}

/// Every main state in both languages and both sizes, by name, drawn from a fresh start.
std::map<QString, QImage> renderMainStates() {
    forgetDrawnGlyphs();
    std::map<QString, QImage> pictures;
    for (const Scene& scene : kScenes) {
        for (const ZVLang lang : kAllLangs) {
            for (const QSize size : {QSize(1280, 800), QSize(1024, 640)})
                pictures[pictureName(scene.name, lang, size)] = render(scene, lang, size);
        }
    }
    return pictures;
}

// The pictures are compared byte for byte from one build to the next, so they must not depend on what the same
// program drew before them: a window still connecting to the studio once moved the large text of one of them.
TEST(SessionPictures, NoTextIsCutInAnyMainStateAndEachIsTheSameAfterOtherWindows) {
    const std::map<QString, QImage> pictures = renderMainStates();
    for (const auto& [name, picture] : pictures) save(picture, name);

    {
        DemoSession connecting("Tarvin Oke", false);
        const std::unique_ptr<PerformerScreen> screen(connecting.makeScreen(connecting.t));
        ASSERT_TRUE(ZVRender::image(*screen, {1280, 800}));
    }
    for (const auto& [name, again] : renderMainStates())
        EXPECT_TRUE(again == pictures.at(name)) << name.toStdString() << " differs when drawn after another window";
}

TEST(SessionPictures, NoTextIsCutInTheOtherWindows) {
    for (const ZVLang lang : kAllLangs) {
        DemoSession session;
        session.backend->giveNotes(FakeBackend::t13Notebook(lang == ZVLang::ru, "Lyrics"));
        session.model->noteImageNotice = ZVImageError::unsupported;
        const SessionTexts t(L10n(lang), *session.model);
        const auto drawAndSave = [lang](QWidget& view, const char* window) {
            const QString name = pictureName(window, lang, {420, 400});
            save(draw(view, name, {420, 400}), name);
        };
        NotepadContent notepad(*session.model, t, true);
        drawAndSave(notepad, "notepad-window");
        CameraOffView video(*session.model, t);
        drawAndSave(video, "video-window");
    }
}

} // namespace
} // namespace zv::test
