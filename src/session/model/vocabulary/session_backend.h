#pragma once

#include "session/model/vocabulary/meter_frame.h"
#include "session/model/vocabulary/performer_command.h"
#include "session/model/vocabulary/session_event.h"

#include <functional>

namespace zv {

/// What drives a session: the demo, the engine directly, or the link of an invite. Main thread only.
/// The model attaches its sink and sends `Join`; either call may report events before it returns.
class SessionBackend {
public:
    using Sink = std::function<void(const SessionEvent&)>;

    virtual ~SessionBackend() = default;

    /// Replaces the sink.
    virtual void attach(Sink sink) = 0;
    /// A command that cannot be carried out is dropped.
    virtual void send(const PerformerCommand& command) = 0;

    [[nodiscard]] virtual std::optional<MeterFrame> meters() { return std::nullopt; }
    virtual void setAnalyzer(bool /*on*/) {}

    [[nodiscard]] virtual bool hasVideo() const { return false; }
    /// Whether this computer has a camera to send; a backend that carries video may still find none.
    [[nodiscard]] virtual bool hasCamera() const { return hasVideo(); }
    [[nodiscard]] virtual bool canClearConfirmed() const { return false; }

    /// The model's present verdict on the link.
    virtual void linkVerdict(std::optional<ZVLinkGrade>) {}
};

} // namespace zv
