#pragma once

#include <functional>

class QWidget;

namespace zv {

/// Makes a new view without a parent, which the caller then owns. Main thread.
using ViewFactory = std::function<QWidget*()>;

/// The video of a session as its window sees it: the link backend fills in the factories, and the application
/// adds the separate video window. A view is made anew when observable state that its factory read changes.
/// Each rounds its own corners by `zvVideoCornerRadius`, except `face`.
struct PerformerVideoViews {
    ViewFactory remote = {}; ///< The producer, fitted into the frame.
    ViewFactory me = {};     ///< The own camera, filling the frame.
    std::function<void()> detach = {};
    std::function<void()> reattach = {};
    bool detached = false; ///< The separate video window is open.

    // These may be empty.
    ViewFactory backdrop = {};     ///< The producer, blurred and filling the frame.
    ViewFactory meFit = {};        ///< The own camera, fitted into the frame.
    ViewFactory meBackdrop = {};   ///< The own camera, blurred and filling the frame.
    ViewFactory meAlways = {};     ///< Like `me`, whatever the show-self preference says.
    ViewFactory face = {};         ///< The producer's face out of a screen share.
    ViewFactory dropBackdrop = {}; ///< Like `backdrop`, with the strong blur.
};

} // namespace zv
