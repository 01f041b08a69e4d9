#pragma once

/// Video as a screen places it in a layout. Each view takes all the space that it is offered.

#include "ui/kit/design/live.h"
#include "ui/kit/video/picture_view.h"

namespace zv {

class ZVVFaceFocus;

/// The picture of a bus, which follows its options.
class ZVVideoView : public ZVVMetalView {
public:
    struct Options {
        ZVVBusPtr bus;
        bool mirrored = false;
        bool fill = false;
        std::shared_ptr<ZVVFaceFocus> focus;
        bool backdrop = false;
        bool strongBlur = false;
        double cornerRadius = 0;
    };

    explicit ZVVideoView(const Options& options, QWidget* parent = nullptr);
    /// Reads the options again whenever the observable state behind them changes.
    explicit ZVVideoView(std::function<Options()> options, QWidget* parent = nullptr);

private:
    void apply(const Options& options);

    std::shared_ptr<ZVVFaceFocus> focus_;
    Subscription steering_;
};

/// The round face that comes with a shared screen.
class ZVShareFaceView : public ZVVMetalView {
public:
    explicit ZVShareFaceView(ZVVBusPtr bus, QWidget* parent = nullptr);
};

} // namespace zv
