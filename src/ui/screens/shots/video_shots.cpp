#include "ui/screens/shots/video_shots.h"

#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/kit/chrome/video_frames.h"
#include "ui/kit/design/layout.h"
#include "ui/screens/session/session_texts.h"
#include "ui/screens/session/stage/placeholders.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/shots.h"

namespace zv::VideoShots {
namespace {

struct Session {
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<SessionModel> model;
};

Session videoSession(ZVLang lang) {
    Session s;
    s.backend = std::make_shared<FakeBackend>(Shots::names(lang), Shots::performers(lang), true);
    s.model = SessionModel::make(s.backend, ParamTable::standard());
    s.backend->producerJoin();
    return s;
}

QWidget* clear() {
    return new Panel(Plate{});
}

PerformerVideoViews videoViews(bool filled, bool actions, bool detached) {
    PerformerVideoViews views{.remote = [filled] { return new ZVVideoTestCard(filled); }, .me = clear};
    if (actions) {
        views.detach = [] {};
        views.reattach = [] {};
    }
    views.detached = detached;
    return views;
}

QWidget* screenOf(const Session& s, ZVLang lang, const PerformerVideoViews& views) {
    PerformerEnvironment environment;
    environment.performerVideo = views;
    return Shots::screen(s.model, L10n(lang), std::move(environment));
}

int renderSet(const QString& folder, const char* set, const std::function<std::vector<Shots::Shot>(ZVLang)>& shotsOf) {
    Shots::Writer writer;
    for (const ZVLang lang : kAllLangs) {
        const QString dir = QString("%1/%2/%3").arg(folder, set, Shots::folderWord(lang));
        Shots::makeFolder(dir);
        for (const Shots::Shot& shot : shotsOf(lang)) {
            const std::unique_ptr<QWidget> view(shot.view());
            writer.write(*view, shot.size, 1, ZVColor::bg, dir + "/" + shot.name + ".png");
        }
    }
    return writer.written();
}

} // namespace

const std::vector<Shot>& shots() {
    static const std::vector<Shot> all{
        {"r131-before-1280", {1280, 800}},
        {"r131-before-pro-1280", {1280, 800}, true},
        {"r131-after-1280", {1280, 800}, false, true},
        {"r131-after-pro-1280", {1280, 800}, true, true},
        {"r131-after-pro-1024", {1024, 640}, true, true},
        {"r131-after-1920", {1920, 1080}, false, true},
        {"r131-after-detached-1280", {1280, 800}, false, true, true},
    };
    return all;
}

QWidget* view(const Shot& shot, ZVLang lang) {
    const Session s = videoSession(lang);
    s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::live});
    s.model->soundOpen = shot.pro;
    return screenOf(s, lang, videoViews(!shot.after, shot.after, shot.detached));
}

QWidget* camOffView(bool recording, bool pro, ZVLang lang) {
    const Session s = videoSession(lang);
    s.backend->inject(SessionEvents::RemoteVideo{RemoteVideo::off});
    if (recording) s.backend->inject(SessionEvents::RecordingStarted{7});
    s.model->soundOpen = pro;
    return screenOf(s, lang, videoViews(false, true, false));
}

QWidget* camOffWindow(ZVLang lang) {
    const Session s = videoSession(lang);
    return keptWith(new CameraOffView(*s.model, SessionTexts(L10n(lang), *s.model)), std::make_shared<Session>(s));
}

int render(const QString& folder) {
    return renderSet(folder, "r131", [](ZVLang lang) {
        std::vector<Shots::Shot> list;
        for (const Shot& shot : shots())
            list.push_back({shot.name, [shot, lang] { return view(shot, lang); }, shot.size});
        return list;
    });
}

int renderCamOff(const QString& folder) {
    return renderSet(folder, "r135", [](ZVLang lang) {
        return std::vector<Shots::Shot>{
            {"r135-camoff-recording-1280", [lang] { return camOffView(true, false, lang); }, {1280, 800}},
            {"r135-camoff-talk-1280", [lang] { return camOffView(false, false, lang); }, {1280, 800}},
            {"r135-camoff-pro-1024", [lang] { return camOffView(false, true, lang); }, {1024, 640}},
            {"r135-camoff-window-960x540", [lang] { return camOffWindow(lang); }, {960, 540}}};
    });
}

} // namespace zv::VideoShots
