#pragma once

#include "base/status/link_grade.h"
#include "session/model/vocabulary/media_status.h"
#include "session/model/vocabulary/param_table.h"
#include "session/model/vocabulary/session_values.h"

#include <variant>

namespace zv {

namespace SessionEvents {

/// The producer's name, as the engine session gives it.
struct Session {
    QString producerName;
    bool operator==(const Session&) const = default;
};
struct TalkPeer {
    bool present;
    bool operator==(const TalkPeer&) const = default;
};
/// The producer's name, as the talk session gives it.
struct TalkName {
    QString name;
    bool operator==(const TalkName&) const = default;
};
struct Param {
    QString key;
    ParamValue value;
    Party by;
    double at;
    bool operator==(const Param&) const = default;
};
struct Link {
    LinkQuality quality;
    bool operator==(const Link&) const = default;
};
/// Whether the engine's link to the producer is up.
struct Linked {
    bool up;
    bool operator==(const Linked&) const = default;
};
struct ProducerTalking {
    bool talking;
    bool operator==(const ProducerTalking&) const = default;
};
struct RecordingStarted {
    std::int64_t take;
    bool operator==(const RecordingStarted&) const = default;
};
struct RecordingStopped {
    std::int64_t take;
    bool operator==(const RecordingStopped&) const = default;
};
struct TakeSaved {
    std::int64_t take;
    std::int64_t takesToday;
    bool operator==(const TakeSaved&) const = default;
};
struct TakesToday {
    std::int64_t count;
    bool operator==(const TakesToday&) const = default;
};
/// The whole present set.
struct Troubles {
    zv::Troubles troubles;
    bool operator==(const Troubles&) const = default;
};
struct Lyrics {
    std::optional<zv::Lyrics> lyrics;
    bool operator==(const Lyrics&) const = default;
};
struct Format {
    std::optional<SessionFormat> format;
    bool operator==(const Format&) const = default;
};
struct CardRate {
    zv::CardRate rate;
    bool operator==(const CardRate&) const = default;
};
struct WifiStall {
    bool stalled;
    bool operator==(const WifiStall&) const = default;
};
struct EngineRtt {
    std::optional<double> milliseconds;
    bool operator==(const EngineRtt&) const = default;
};
/// As the producer's side reports it.
struct PeerLoss {
    std::optional<double> percent;
    bool operator==(const PeerLoss&) const = default;
};
/// The producer's own verdict on the link.
struct PeerGrade {
    std::optional<ZVLinkGrade> grade;
    bool operator==(const PeerGrade&) const = default;
};
struct Talk {
    TalkStatus status;
    bool operator==(const Talk&) const = default;
};
struct RemoteVideo {
    zv::RemoteVideo state;
    bool operator==(const RemoteVideo&) const = default;
};
struct RemoteShare {
    std::optional<zv::RemoteShare> share;
    bool operator==(const RemoteShare&) const = default;
};
struct VideoAspect {
    std::optional<double> remote;
    std::optional<double> mine;
    bool operator==(const VideoAspect&) const = default;
};
struct Camera {
    bool on;
    bool operator==(const Camera&) const = default;
};
/// The performer's own name, as the producer sees it.
struct Me {
    QString name;
    bool operator==(const Me&) const = default;
};
/// How far a take has reached the producer.
struct TakeFill {
    std::int64_t take;
    TakeFillState state;
    std::optional<std::int64_t> percent;
    bool operator==(const TakeFill&) const = default;
};
struct NetServices {
    bool on;
    bool operator==(const NetServices&) const = default;
};
/// The whole notebook.
struct Notes {
    Notebook notebook;
    bool operator==(const Notes&) const = default;
};
/// An edit of the performer's that the notebook would not take, since the tab would outgrow what a notebook holds:
/// the tab keeps the text it had, and the next notebook says so.
struct NoteRefused {
    NoteTabID tab;
    bool operator==(const NoteRefused&) const = default;
};
struct Storage {
    std::optional<BlackBoxStorage> storage;
    bool operator==(const Storage&) const = default;
};
/// The engine would not start, so nothing records and nothing reaches the producer: the recordings disk has less
/// free than it needs, in GB (10^9 bytes). None once an engine runs.
struct NoRoomToRecord {
    std::optional<double> neededGB;
    bool operator==(const NoRoomToRecord&) const = default;
};
/// No engine runs since its start failed, so nothing records and nothing reaches the producer, however the link
/// stood before. False once an engine runs, or once it is stopped on purpose.
struct AudioStopped {
    bool stopped = false;
    bool operator==(const AudioStopped&) const = default;
};
struct Seal {
    SealState state;
    bool operator==(const Seal&) const = default;
};
struct ProducerJoined {
    bool operator==(const ProducerJoined&) const = default;
};
struct ProducerLeft {
    bool operator==(const ProducerLeft&) const = default;
};
/// The producer has ended the session.
struct ProducerQuit {
    bool operator==(const ProducerQuit&) const = default;
};

using Any =
    std::variant<Session, TalkPeer, TalkName, Param, Link, Linked, ProducerTalking, RecordingStarted, RecordingStopped,
                 TakeSaved, TakesToday, Troubles, Lyrics, Format, CardRate, WifiStall, EngineRtt, PeerLoss, PeerGrade,
                 Talk, RemoteVideo, RemoteShare, VideoAspect, Camera, Me, TakeFill, NetServices, Notes, NoteRefused,
                 Storage, NoRoomToRecord, AudioStopped, Seal, ProducerJoined, ProducerLeft, ProducerQuit>;

} // namespace SessionEvents

/// What a backend reports to the model. States are reported when they change, and always whole.
using SessionEvent = SessionEvents::Any;

} // namespace zv
