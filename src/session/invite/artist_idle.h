#pragma once

#include "runtime/properties.h"
#include "session/invite/guest_join.h"

#include <functional>
#include <optional>

namespace zv {

/// The idle screen's link field: checks the text while it is typed, and sends a room link to the guest join and a
/// hub invite to the application. Main thread only.
class ArtistIdle {
public:
    /// Converts from its kind: `idle.shown() == ArtistIdle::Check::foreign`.
    struct Check {
        enum Kind { ok, empty, foreign, bad };

        Check(Kind kind, std::optional<QString> target = {}) : kind(kind), target(std::move(target)) {}
        bool operator==(const Check&) const = default;

        Kind kind;
        std::optional<QString> target; ///< For `ok`: the host that the link names, if any.
    };

    using Clipboard = std::function<std::optional<QString>()>;
    using OpenHub = std::function<void(const QString& url)>;

    /// `guest` outlives it.
    ArtistIdle(GuestJoin& guest, Clipboard clipboard, OpenHub openHub)
        : guest_(guest), clipboard_(std::move(clipboard)), openHub_(std::move(openHub)) {}

    [[nodiscard]] static Check check(const QString& text);
    /// The hub invite that the text stands for; it need not have a key.
    [[nodiscard]] static std::optional<QString> hubLink(const QString& text);

    Published<bool, ArtistIdle> fieldOpen;
    /// Why the last submission was refused, until the text changes.
    Published<std::optional<Check>, ArtistIdle> refused;
    Hooked<QString> linkText{{}, FollowUp::onChange, [this] { refused = std::nullopt; }};
    /// While the engine that monitors outside sessions would not start for want of disk space: the free GB that it
    /// needs to record. The application sets it.
    Observable<std::optional<double>> roomNeededGB;

    /// What to say about the text. Half a link is not flagged before it is submitted.
    [[nodiscard]] Check shown() const;
    [[nodiscard]] bool endedByProducer() const { return guest_.endedByProducer(); }

    /// Opens the field, with the clipboard's text if that is a link.
    void showField();
    void closeField() { setField(false, {}); }
    void join() { submit(linkText()); }
    void submit(const QString& text);

private:
    void setField(bool open, const QString& text);

    GuestJoin& guest_;
    Clipboard clipboard_;
    OpenHub openHub_;
};

} // namespace zv
