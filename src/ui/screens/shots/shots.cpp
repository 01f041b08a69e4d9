#include "ui/screens/shots/shots.h"

#include "base/language/sample_names.h"
#include "os/files.h"
#include "runtime/app_info.h"
#include "runtime/user_defaults.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/kit/meters/render.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/performer_screen.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/audio_shots.h"
#include "ui/screens/shots/layout_check.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace zv::Shots {
namespace {

bool save(const std::optional<ZVBitmap>& picture, const QString& file) {
    if (!picture) return false;
    const std::optional<QByteArray> png = picture->png();
    // The folder may be one that others write to, where a link at a picture's name would have it written elsewhere.
    return png && !os::writeFileInPlace(file.toStdString(), {png->constData(), static_cast<std::size_t>(png->size())});
}

/// Whether `file` can be made where it is to go. Drawing and encoding a picture cost far more than this look,
/// so a folder that could not be made or written costs none of them.
bool canWrite(const QString& file) {
    const QFileInfo folder(QFileInfo(file).absolutePath());
    return folder.isDir() && folder.isWritable();
}

} // namespace

const std::vector<QSize>& sizes() {
    static const std::vector<QSize> all{{1280, 800}, {1024, 640}};
    return all;
}

QString names(ZVLang lang) {
    return lang == ZVLang::ru ? ZVSampleNames::producerRU : ZVSampleNames::producerEN;
}

QString performers(ZVLang lang) {
    return lang == ZVLang::ru ? ZVSampleNames::performerRU : ZVSampleNames::performerEN;
}

QString folderWord(ZVLang lang) {
    return lang == ZVLang::ru ? "ru" : "en";
}

void makeFolder(const QString& folder) {
    QDir().mkpath(folder);
}

void Writer::write(QWidget& view, QSize size, double scale, const ZVRGB& background, const QString& file) {
    if (canWrite(file)) written_ += save(ZVRender::image(view, size, scale, background), file) ? 1 : 0;
}

void Writer::writeNatural(QWidget& view, int width, double scale, const ZVRGB& background, const QString& file) {
    if (canWrite(file)) written_ += save(ZVRender::settingsWindow(view, width, scale, background), file) ? 1 : 0;
}

QString numbered(int index, const QString& name) {
    return QString("%1 %2.png").arg(index + 1, 2, 10, QChar('0')).arg(name);
}

std::shared_ptr<MeterHub> sampleHub(const SessionModel& model) {
    auto hub = std::make_shared<MeterHub>();
    const double talk = model.producerTalking() ? -16 : -120;
    hub->apply(FakeBackend::sampleFrame(-9, talk, !model.flag(ParamKey::mic), false), std::nullopt, false);
    return hub;
}

QWidget* screen(const std::shared_ptr<SessionModel>& model, const L10n& strings, PerformerEnvironment environment) {
    // What the user arranged shows; a copy of it takes whatever the screen would store, so nothing is written.
    auto stored = std::make_shared<UserDefaults>();
    const UserDefaults standard(AppInfo::main().defaultsDomain());
    for (const QString& key : standard.keys()) stored->set(key, standard.value(key));
    auto* view = new PerformerScreen(model, L10n(strings.lang()),
                                     {.meters = sampleHub(*model),
                                      .defaults = stored.get(),
                                      .viewState = std::make_shared<ArtistViewState>(stored.get()),
                                      .environment = std::move(environment)});
    return keptWith(view, stored);
}

int render(const QString& folder) {
    Writer writer;
    for (const QSize size : sizes()) {
        for (const ZVLang lang : kAllLangs) {
            const QString dir =
                QString("%1/%2x%3/%4").arg(folder).arg(size.width()).arg(size.height()).arg(folderWord(lang));
            makeFolder(dir);
            const auto scenarios = LayoutCheck::scenarios(names(lang), performers(lang));
            for (std::size_t index = 0; index < scenarios.size(); ++index) {
                const std::unique_ptr<QWidget> view(screen(scenarios[index].model, L10n(lang)));
                const QString file = dir + "/" + numbered(static_cast<int>(index), scenarios[index].name);
                writer.write(*view, size, 1, ZVColor::bg, file);
            }
        }
    }
    return writer.written();
}

int renderAudio(const QString& folder) {
    Writer writer;
    for (const ZVLang lang : kAllLangs) {
        const QString dir = folder + "/settings/" + folderWord(lang);
        makeFolder(dir);
        const std::vector<Shot> shots = AudioShots::scenarios(L10n(lang), names(lang), performers(lang));
        for (std::size_t index = 0; index < shots.size(); ++index) {
            const std::unique_ptr<QWidget> view(shots[index].view());
            writer.write(*view, shots[index].size, 1, ZVColor::bg, dir + "/" + numbered(int(index), shots[index].name));
        }
    }
    return writer.written();
}

} // namespace zv::Shots
