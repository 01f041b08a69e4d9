#include "ui/screens/session/stage/framed_video.h"

#include "session/model/session_model.h"
#include "ui/kit/chrome/video_frames.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/session/stage/artist_avatar.h"
#include "ui/screens/session/stage/placeholders.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/view_slot.h"

namespace zv {

FramedVideo::FramedVideo(ViewFactory main, ViewFactory backdrop, const Live<std::optional<double>>& aspect,
                         QWidget* parent)
    : View(parent) {
    const auto portrait = [aspect, hasBackdrop = backdrop != nullptr] {
        const double ratio = aspect().value_or(0);
        return hasBackdrop && ratio > 0 && ratio < 1;
    };
    const auto makeSurround = [backdrop, aspect](bool isPortrait) -> QWidget* {
        if (!isPortrait) return nullptr;
        return box(layers({videoSlot(backdrop), new ZVVideoShadow(aspect, ArtistLayout::stageRadius)}));
    };
    setEnvironment(this, &Environment::zvVideoCornerRadius, ArtistLayout::stageRadius);
    placeOver(this, switched(portrait, makeSurround));

    QWidget* picture = videoSlot(std::move(main));
    placeIn(this, picture, [portrait, aspect](QSize stage) {
        const int width = portrait() ? std::min(qRound(*aspect() * stage.height()), stage.width()) : stage.width();
        return QRect((stage.width() - width) / 2, 0, width, stage.height());
    });
    observe(picture, [picture, portrait] {
        setEnvironment(picture, &Environment::zvVideoCornerRadius, portrait() ? 0 : ArtistLayout::stageRadius);
    });
}

SelfBig::SelfBig(const SessionModel& model, const SessionTexts& t, const LiveVideo& video, QWidget* parent)
    : View(parent) {
    const auto make = [&model, t, video](bool hasPicture) -> QWidget* {
        if (!hasPicture) {
            auto* avatar = new ArtistAvatar([&model] { return nameInitial(model.myName()); }, nullptr);
            return new CameraOffCard(avatar, t.live(K::camera_off), nullptr);
        }
        const PerformerVideoViews views = *video();
        return new FramedVideo(orElse(views.meFit, views.me), views.meBackdrop, [&model] { return model.myAspect(); });
    };
    placeOver(this, switched([&model, video] { return model.cameraOn() && video(); }, make));
}

} // namespace zv
