#include "ui/screens/shots/audio_shots.h"

#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/screens/session/audio_banner_text.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/layout_check.h"

namespace zv::AudioShots {
namespace {

constexpr const char* kLostCard = "Universal Audio Thunderbolt";

/// The first layout state with the producer present and no take running; a fresh linked session without one.
std::shared_ptr<LayoutCheck::Scenario> bannerSession(const QString& producer, const QString& performer) {
    for (LayoutCheck::Scenario& scenario : LayoutCheck::scenarios(producer, performer)) {
        if (scenario.model->producerPresent() && !scenario.model->isRecording()) {
            return std::make_shared<LayoutCheck::Scenario>(std::move(scenario));
        }
    }
    auto fresh = std::make_shared<LayoutCheck::Scenario>();
    fresh->backend = std::make_shared<FakeBackend>(producer, performer, true);
    fresh->model = SessionModel::make(fresh->backend, ParamTable::standard());
    return fresh;
}

} // namespace

std::vector<Shots::Shot> scenarios(const L10n& t, const QString& producer, const QString& performer) {
    std::vector<Shots::Shot> all;
    for (const QSize size : Shots::sizes()) {
        all.push_back({"main-screen-banner-" + QString::number(size.width()),
                       [t, producer, performer] {
                           const auto session = bannerSession(producer, performer);
                           PerformerEnvironment environment;
                           environment.audioBanner = AudioBannerText::text(
                               PerformerAudio::Banner{PerformerAudio::Banner::Kind::lost, kLostCard}, t);
                           return keptWith(Shots::screen(session->model, t, std::move(environment)), session);
                       },
                       size});
    }
    return all;
}

} // namespace zv::AudioShots
