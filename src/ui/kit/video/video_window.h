#pragma once

#include "runtime/user_defaults.h"
#include "services/video/frames/frame_bus.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace zv {

class ZVVMetalView;

/// One bus in a window of its own, which exists from `show` until it is closed. Main thread only.
class ZVVideoWindow : private ZVVFrameSink {
public:
    using MakeView = std::function<QWidget*()>;

    struct Options {
        ZVVBusPtr bus;
        QString title;
        std::optional<QString> autosave; ///< The name under which the window's frame is remembered.
        MakeView placeholder;            ///< Shown while there is no video.
        ZVVBusPtr inset;                 ///< A small mirrored picture in the corner.
        MakeView reconnect;              ///< Shown over the blurred last frame while the link reconnects.
    };

    static const QColor background;

    ZVVideoWindow(Options options, UserDefaults& defaults);
    /// Closes the window, without `onClose`.
    ~ZVVideoWindow() override;

    [[nodiscard]] static QList<QScreen*> screens();
    /// Where `show` puts the window on a screen whose usable area is `visible`.
    [[nodiscard]] static QRect frameOn(const QRect& visible);

    void show(QScreen* screen = nullptr, bool fullScreen = false);
    void close();
    void setTitle(const QString& title);

    [[nodiscard]] const ZVVBusPtr& bus() const { return options_.bus; }
    /// Null while closed.
    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] bool placeholderShown() const { return placeholderShown_; }
    [[nodiscard]] bool reconnectShown() const { return reconnectShown_; }

    /// It may destroy this object.
    std::function<void()> onClose;

private:
    class Frame;

    void makeWindow();
    void windowWillClose();
    void zvvBus(ZVVFrameBus& bus, const ZVVFramePtr& frame, ZVVState state) override;

    Options options_;
    UserDefaults& defaults_;
    std::unique_ptr<Frame> window_;
    ZVVMetalView* view_ = nullptr;
    QWidget* cover_ = nullptr;
    QWidget* spinner_ = nullptr;
    Subscription registration_;
    bool placeholderShown_ = false;
    bool reconnectShown_ = false;
};

} // namespace zv
