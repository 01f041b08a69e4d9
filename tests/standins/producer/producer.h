#pragma once

#include "engine/link/diagnostics.h"
#include "engine/notebook/notebook.h"
#include "engine/util/interval.h"
#include "engine/wire/part_joiner.h"
#include "standins/producer/minus_stream.h"
#include "standins/producer/options.h"
#include "standins/producer/performer_view.h"
#include "standins/producer/take_store.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zv::standin {

/// Stands in for the producer's engine. On a thread of its own it welcomes a performer, streams the backing track,
/// assembles the take and asks for what is missing. Any thread may steer and question it.
class Producer {
public:
    explicit Producer(ProducerOptions options = {}, ProducerSwitches switches = {});

    /// What a performer connects to.
    [[nodiscard]] std::string address() const;

    // Questions.

    [[nodiscard]] LinkEnd::Status linkStatus() const;
    [[nodiscard]] PerformerView performer() const;
    /// Of the given session, or of the latest. Empty for an unknown one. The copy holds the producer's own thread
    /// up for as long as it takes, which grows with the session: 0.4 MB a second, 140 MB after six minutes, 1.4 GB
    /// after an hour. Whatever looks again and again, or at a session of hours, asks one of the questions below
    /// instead, or for the session a part at a time.
    [[nodiscard]] TakeAssembly take(std::uint64_t session = 0) const;
    /// Only the part within these tags, such as a take's.
    [[nodiscard]] TakeAssembly take(std::uint64_t session, zv_range tags) const;
    /// The tags that have arrived of a session, or of the latest.
    [[nodiscard]] zv_rsg received(std::uint64_t session = 0) const;
    /// How far a take has come, without copying it.
    struct TakeProgress {
        std::uint64_t session = 0;
        std::uint64_t t0 = 0;
        std::uint64_t frames = 0;
        bool whole = false;
        std::uint64_t lacking = 0; ///< Frames known to exist that have not arrived.
        std::uint32_t rate = 0;
    };
    /// Of the given session, or of the latest; empty for an unknown one.
    [[nodiscard]] TakeProgress takeProgress(std::uint64_t session = 0) const;
    /// Frames of the backing track that it never got out: left out for falling too far behind the clock, when its
    /// own thread was held up, or dropped by the link for being late. The performer plays silence there.
    [[nodiscard]] std::uint64_t backingTrackLeftOut() const;
    /// Where the performer played silence for want of the backing track, by its own account in STAT.
    struct PerformerGaps {
        zv_rsg silent;   ///< The gaps it named.
        zv_rsg unplaced; ///< Stretches that hold gaps it only counted.
        /// Every gap before this index is in the sets; -1 before the first report. An overflowed report, which
        /// leaves gaps unknown, leaves it at -2 for good.
        std::int64_t frontier = -1;
    };
    [[nodiscard]] PerformerGaps performerGaps() const;
    /// The tag of the backing track that goes out now: where a take that starts now begins.
    [[nodiscard]] std::uint64_t playhead() const;

    // The link and the session.

    /// For instance `set(&ProducerSwitches::rolling, true)`.
    void set(bool ProducerSwitches::* which, bool on);
    /// Drops the connection without a word; the performer may come back at once.
    void cutLink();
    /// Waits elsewhere, on another relay for instance. The session stays. The link it leaves is still read, its
    /// frames taken as before, until the performer leaves it too or `ProducerOptions::leftLinkSeconds` have passed.
    /// A performer told of the move leaves within a fraction of a second, on a busy machine too: the bound is for a
    /// relay that has died.
    void moveTo(const LinkEnd::Options& link);
    /// With `kByeNewEpoch` the session ends too.
    void sayBye(std::uint32_t reason = kByeLeaving);
    /// The project changes its rate: the session ends, and a performer at the old rate is refused.
    void changeRate(std::uint32_t rate);

    // The take.

    void acknowledge(std::uint64_t session, zv_range tags);
    void acknowledgeAll(std::uint64_t session, const zv_rs& tags);
    /// Declares these tags a kept take, and everything else up to `horizon` not one.
    void markTake(std::uint64_t session, zv_range tags, std::uint64_t horizon);
    /// The same for all the takes of a session, in as many MARK frames as they need, 128 takes a frame.
    void markTakes(std::uint64_t session, const zv_rsg& tags, std::uint64_t horizon);
    void askFor(std::uint64_t session, zv_range tags);

    // CONTROL.

    void setParam(std::string_view name, const zv_pval& value);
    /// Make the message with `numberEvent`, `listEvent` or `bytesEvent`; a side-channel line is the bytes event "blb".
    void sendEvent(const zv_ctl_msg& event);
    /// A take starts recording ("rec_on") or stops ("rec_off"). A WELCOME has the performer forget that a take
    /// records, so while one does, each performer welcomed, one that comes back or starts again, is told so again.
    void startTake(std::int64_t take);
    void stopTake(std::int64_t take);
    /// Creates a tab that the performer sees too.
    notebook::Id shareNotebookTab(std::string_view name, std::string_view text);
    /// Reads or edits the producer's notebook; edits reach the performer by themselves.
    void withNotebook(const std::function<void(zv_nt&)>& use);

    // Faults.

    void sendFrame(const FrameBytes& frame);
    void sendRawBytes(ByteView bytes);

private:
    /// A link that a move left: what the performer sent there before it heard of the move still counts, its last
    /// STAT among them, which names gaps that no other report names again.
    struct LeftLink {
        std::unique_ptr<LinkEnd> end;
        unsigned number = 0;                  ///< Of the links opened, as its handlers know it.
        std::optional<std::uint64_t> session; ///< The one welcomed there, whose take it carries.
        std::unique_ptr<zv_pjoin> takeParts;
        Ticks until = 0;
    };

    void openLink();
    void readLeftLinks();
    void step();
    void onLinkUp();
    void onLinkDown(unsigned link);
    void onFrame(const zv_frame& frame);
    void onLeftFrame(LeftLink& link, const zv_frame& frame);
    void onHello(const zv_frame& frame);
    void answerPing(LinkEnd& link, const zv_frame& frame, Ticks now);
    /// Without a session the link has not been welcomed, and the block is not taken.
    void onTake(const zv_frame& frame, std::optional<std::uint64_t> session, zv_pjoin& parts);
    void onResent(const zv_frame& frame);
    void onTagsReported(const std::optional<zv_tagset>& report, zv_rs TakeStore::* list);
    void onControl(const zv_frame& frame);
    void onStat(const zv_frame& frame);

    /// Of the given session, or of the latest; none for an unknown one.
    [[nodiscard]] const TakeStore* findTake(std::uint64_t session) const;
    void welcome(const zv_hello& hello);
    void endSession(std::uint32_t byeReason);
    void streamMinus(Ticks now);
    void sendStatus(Ticks now);
    void sendNotebookLines();
    void recoverTakes();
    void sendTags(FrameType type, const TakeStore& take, const zv_rs& tags);
    void sendRange(FrameType type, std::uint64_t session, zv_range tags);

    mutable std::mutex mutex_;
    ProducerOptions options_;
    ProducerSwitches switches_;
    PerformerView view_;

    std::uint32_t epoch_ = 1;
    bool sessionOpen_ = false;
    bool helloWaits_ = false;
    bool welcomed_ = false;
    std::optional<std::int64_t> recordingTake_;
    std::map<std::uint64_t, TakeStore> takes_;
    const std::filesystem::path takeFolder_; ///< Where each session's take is kept.
    MinusStream minus_;
    std::uint64_t minusDropped_ = 0; ///< In frames.
    PerformerGaps performerGaps_;
    std::unique_ptr<zv_pjoin> takeParts_ = std::make_unique<zv_pjoin>();
    zv_nt notebook_;
    zv_nd diagnostics_;
    Interval statusInterval_{0.5};
    Interval recoveryInterval_{0.5};

    std::unique_ptr<LinkEnd> link_;
    unsigned linksOpened_ = 0;
    /// Each move that the performer had followed leaves one, and a move before the last one has ended keeps it.
    std::vector<LeftLink> left_;
    std::jthread thread_;
};

} // namespace zv::standin
