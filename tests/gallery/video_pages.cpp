#include "services/video/frames/frame_pool.h"
#include "services/video/sources/test_pattern.h"
#include "support/views/gallery.h"
#include "support/views/view_host.h"
#include "ui/kit/design/label.h"
#include "ui/kit/video/video_views.h"
#include "ui/kit/video/video_window.h"

#include <QPainter>

namespace zv {
namespace {

ZVVBusPtr patternBus(ZVVState state = ZVVState::live, int rotation = 0) {
    auto bus = std::make_shared<ZVVFrameBus>();
    bus->publish(ZVVPool().frameFromBuffer(TestPattern(1280, 720).nextFrame(1), 0, 0, rotation));
    bus->setState(state);
    return bus;
}

QWidget* tile(const ZVVideoView::Options& options) {
    return sized(180, 140, new ZVVideoView(options));
}

QWidget* windowPicture(test::GalleryPage& page, ZVVState state) {
    const auto caption = [](const QString& text) {
        return [text] { return box(layers({aligned(new Label(text, ZVFont::body), Qt::AlignCenter)})); };
    };
    UserDefaults defaults;
    ZVVideoWindow video({.bus = patternBus(state),
                         .placeholder = caption(page.text("Camera is off", "Камера выключена")),
                         .inset = patternBus(),
                         .reconnect = caption(page.text("Reconnecting", "Переподключение"))},
                        defaults);
    video.show();
    video.window()->resize(520, 330);
    test::settleViews();
    const QPixmap picture = video.window()->grab();
    return new Canvas(picture.size(),
                      [picture](QPainter& painter, const QRectF&) { painter.drawPixmap(0, 0, picture); });
}

} // namespace

GALLERY_PAGE(Video, Views) {
    const ZVVBusPtr bus = patternBus();
    page.section("ZVVideoView",
                 {tile({.bus = bus}), tile({.bus = bus, .mirrored = true}),
                  tile({.bus = bus, .fill = true, .cornerRadius = 14}), tile({.bus = patternBus(ZVVState::live, 90)}),
                  tile({.bus = bus, .backdrop = true}), tile({.bus = bus, .backdrop = true, .strongBlur = true})});

    const ZVVBusPtr share = patternBus();
    share->setShareLayout({0.25, 0, 0.5, 1}, {0, 0.25, 0.2, 0.35});
    page.section("ZVShareFaceView", {tile({.bus = share}), sized(96, 96, new ZVShareFaceView(share))});
    page.section("ZVVideoWindow", {windowPicture(page, ZVVState::off), windowPicture(page, ZVVState::reconnecting)});
}

} // namespace zv
