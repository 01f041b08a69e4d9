#pragma once

#include "session/model/vocabulary/presentation.h"
#include "session/model/vocabulary/session_values.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/link/drop_overlay.h"
#include "ui/screens/session/session_texts.h"

#include <optional>

// What the stage shows while it has no picture of the producer.

namespace zv {

class MeterHub;

/// Says what the session is waiting for. `onScene` gives it a ground of its own, to lie over a picture.
class WaitingCard : public View {
public:
    WaitingCard(const Live<Connection>& connection, const SessionTexts& t, bool onScene,
                const Live<std::optional<QString>>& rateLine, QWidget* parent = nullptr);

    /// Says `title` and `line` in the waiting card's look.
    WaitingCard(const LiveText& title, const LiveText& line, bool onScene, QWidget* parent = nullptr);

    /// The reason for the wait, when it is a sample rate that the audio card cannot run.
    [[nodiscard]] static std::optional<QString> rateLine(const CardRate& rate, const L10n& t);
};

/// Says that the room key is not the producer's. Without `onEnterLink` it has no button.
class NotSecureCard : public View {
public:
    NotSecureCard(const SessionTexts& t, Action onEnterLink, QWidget* parent = nullptr);
};

/// The waiting card, or in its place the not-secure card, or the header's words while the engine would not start
/// for want of disk space.
class WaitingContent : public View {
public:
    WaitingContent(SessionModel& model, const Live<Connection>& connection, const SessionTexts& t,
                   QWidget* parent = nullptr);
};

/// The stage while the producer shows the project.
class ProjectStub : public Panel {
public:
    explicit ProjectStub(const SessionTexts& t, QWidget* parent = nullptr);
};

/// A person without a picture: `avatar`, a caption and an extra view, on a soft glow. An extra that reaches
/// `extraHang` points further down than what should sit in the middle, such as the texts under the drop
/// overlay's spinner, gets as much room above the avatar while it shows, so that the person stays centred.
class CameraOffCard : public View {
public:
    CameraOffCard(QWidget* avatar, const Live<std::optional<QString>>& caption, QWidget* extra, int extraHang = 0,
                  QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

/// The producer's camera-off card, whose ring follows their voice.
class CameraOffContent : public CameraOffCard {
public:
    CameraOffContent(const SessionModel& model, MeterHub& hub, const Live<std::optional<QString>>& caption,
                     QWidget* extra, int extraHang = 0, QWidget* parent = nullptr);
};

/// Why the session is dropping and when it ends, with a button that leaves it now.
class ArtistDropOverlay : public ZVDropOverlay {
public:
    ArtistDropOverlay(SessionModel& model, const SessionTexts& t, Placement placement = Placement::centred,
                      QWidget* parent = nullptr);
};

/// What the separate video window shows without a picture.
class CameraOffView : public View {
public:
    CameraOffView(SessionModel& model, const SessionTexts& strings, QWidget* parent = nullptr);
};

} // namespace zv
