// What a test asks of the stand-in producer.

#include "standins/producer/producer.h"

#include "engine/control/param_messages.h"
#include "engine/util/thread.h"
#include "os/folders.h"

#include <algorithm>
#include <functional>

namespace zv::standin {

Producer::Producer(ProducerOptions options, ProducerSwitches switches)
    : options_(std::move(options)),
      switches_(switches),
      takeFolder_(os::folder(os::Folder::temporary)),
      minus_(options_) {
    openLink();
    zv_nt_init(notebook_, notebook::Role::producer);
    zv_nd_init(diagnostics_);
    thread_ = startThread("producer", ThreadPriority::normal, [this](const std::stop_token& stop) {
        constexpr double kStepMs = 2;
        for (; !stop.stop_requested(); zv_sleep_ms(kStepMs)) {
            const std::lock_guard lock(mutex_);
            step();
        }
    });
}

void Producer::openLink() {
    // Each link's handlers know whether theirs is still the producer's link or one that it has left.
    const unsigned number = ++linksOpened_;
    link_ = std::make_unique<LinkEnd>(
        options_.link, LinkEnd::Handlers{.onLinked = std::bind_front(&Producer::onLinkUp, this),
                                         .onFrame =
                                             [this, number](const zv_frame& frame) {
                                                 if (number == linksOpened_) return onFrame(frame);
                                                 const auto left = std::ranges::find(left_, number, &LeftLink::number);
                                                 if (left != left_.end()) onLeftFrame(*left, frame);
                                             },
                                         .onLost = std::bind_front(&Producer::onLinkDown, this, number),
                                         .onDropped =
                                             [this](TrafficClass trafficClass, ByteView, Ticks) {
                                                 if (trafficClass == kClassMinus) {
                                                     minusDropped_ += minus_.framesPerMessage();
                                                 }
                                             }});
}

std::string Producer::address() const {
    const std::lock_guard lock(mutex_);
    const LinkEnd::Options& link = options_.link;
    return link.relay.empty() ? link.listenAddress + ":" + std::to_string(link_->port()) : link.relay;
}

LinkEnd::Status Producer::linkStatus() const {
    const std::lock_guard lock(mutex_);
    return link_->status();
}

std::uint64_t Producer::backingTrackLeftOut() const {
    const std::lock_guard lock(mutex_);
    return minus_.leftOutFrames() + minusDropped_;
}

Producer::PerformerGaps Producer::performerGaps() const {
    const std::lock_guard lock(mutex_);
    return performerGaps_;
}

std::uint64_t Producer::playhead() const {
    const std::lock_guard lock(mutex_);
    return minus_.nextIndex();
}

PerformerView Producer::performer() const {
    const std::lock_guard lock(mutex_);
    return view_;
}

const TakeStore* Producer::findTake(std::uint64_t session) const {
    const auto found = takes_.find(session != 0 ? session : view_.session);
    return found != takes_.end() ? &found->second : nullptr;
}

TakeAssembly Producer::take(std::uint64_t session) const {
    const std::lock_guard lock(mutex_);
    const TakeStore* take = findTake(session);
    return take ? take->assembled({0, kNoUpperBound}) : TakeAssembly{};
}

TakeAssembly Producer::take(std::uint64_t session, zv_range tags) const {
    const std::lock_guard lock(mutex_);
    const TakeStore* take = findTake(session);
    return take ? take->assembled(tags) : TakeAssembly{};
}

zv_rsg Producer::received(std::uint64_t session) const {
    const std::lock_guard lock(mutex_);
    const TakeStore* take = findTake(session);
    return take ? take->received : zv_rsg{};
}

Producer::TakeProgress Producer::takeProgress(std::uint64_t session) const {
    const std::lock_guard lock(mutex_);
    const TakeStore* take = findTake(session);
    if (!take) return {};
    const zv_rs missing = take->missing();
    return {.session = take->session,
            .t0 = take->t0,
            .frames = take->frames(),
            .whole = missing.count == 0 && take->notHeld.count == 0,
            .lacking = zv_rs_total(missing),
            .rate = take->rate};
}

void Producer::set(bool ProducerSwitches::* which, bool on) {
    const std::lock_guard lock(mutex_);
    switches_.*which = on;
    if (link_->isLinked() && switches_.speaks) sendStatus(zv_now());
}

void Producer::cutLink() {
    const std::lock_guard lock(mutex_);
    link_->cut();
}

void Producer::moveTo(const LinkEnd::Options& link) {
    const std::lock_guard lock(mutex_);
    if (link_->isLinked()) {
        left_.push_back(LeftLink{.end = std::move(link_),
                                 .number = linksOpened_,
                                 .session = welcomed_ ? std::optional(view_.session) : std::nullopt,
                                 .takeParts = std::exchange(takeParts_, std::make_unique<zv_pjoin>()),
                                 .until = zv_now() + ticksFromSeconds(options_.leftLinkSeconds)});
    }
    options_.link = link;
    openLink();
    onLinkDown(linksOpened_);
}

void Producer::sayBye(std::uint32_t reason) {
    const std::lock_guard lock(mutex_);
    endSession(reason);
}

void Producer::changeRate(std::uint32_t rate) {
    const std::lock_guard lock(mutex_);
    options_.rate = rate;
    endSession(kByeNewEpoch);
}

void Producer::acknowledge(std::uint64_t session, zv_range tags) {
    const std::lock_guard lock(mutex_);
    sendRange(FrameType::ack, session, tags);
}

void Producer::acknowledgeAll(std::uint64_t session, const zv_rs& tags) {
    const std::lock_guard lock(mutex_);
    sendTags(FrameType::ack, takes_.at(session), tags);
}

void Producer::askFor(std::uint64_t session, zv_range tags) {
    const std::lock_guard lock(mutex_);
    sendRange(FrameType::rsreq, session, tags);
}

void Producer::markTake(std::uint64_t session, zv_range tags, std::uint64_t horizon) {
    zv_rsg set;
    zv_rsg_add(set, tags.from, tags.to);
    markTakes(session, set, horizon);
}

void Producer::markTakes(std::uint64_t session, const zv_rsg& tags, std::uint64_t horizon) {
    const std::lock_guard lock(mutex_);
    constexpr auto kPerPart = static_cast<std::size_t>(zv_rs::kCapacity);
    const std::size_t parts = std::max<std::size_t>(1, (tags.ranges.size() + kPerPart - 1) / kPerPart);
    // The last part first: the performer takes the horizon from part 0, and until the others had come it would
    // count the takes that they name as outside every take.
    for (std::size_t part = parts; part-- > 0;) {
        zv_mark_msg mark{.session = session,
                         .t0 = takes_.at(session).t0,
                         .epoch = epoch_,
                         .horizon = horizon,
                         .partIndex = static_cast<std::uint32_t>(part),
                         .partCount = static_cast<std::uint32_t>(parts)};
        const auto first = tags.ranges.begin() + static_cast<std::ptrdiff_t>(part * kPerPart);
        for (auto range = first; range != tags.ranges.end() && range - first < zv_rs::kCapacity; ++range)
            zv_rs_add(mark.tags, range->from, range->to);
        link_->send(kClassControl, markFrame(mark));
    }
}

void Producer::setParam(std::string_view name, const zv_pval& value) {
    sendFrame(controlFrame(paramMessage(control_op::set, name, value)));
}

void Producer::sendEvent(const zv_ctl_msg& event) {
    sendFrame(controlFrame(event));
}

void Producer::startTake(std::int64_t take) {
    const std::lock_guard lock(mutex_);
    recordingTake_ = take;
    link_->send(kClassControl, controlFrame(numberEvent("rec_on", take)));
}

void Producer::stopTake(std::int64_t take) {
    const std::lock_guard lock(mutex_);
    recordingTake_.reset();
    link_->send(kClassControl, controlFrame(numberEvent("rec_off", take)));
}

notebook::Id Producer::shareNotebookTab(std::string_view name, std::string_view text) {
    const std::lock_guard lock(mutex_);
    const notebook::Id tab = zv_nt_tab_new(notebook_, name);
    zv_nt_set_text(notebook_, tab, text);
    std::ranges::find(notebook_.tabs, tab, &zv_nt_tab::id)->shared = true;
    // A link begins by announcing every shared tab.
    if (notebook_.linked) zv_nt_link(notebook_, true);
    return tab;
}

void Producer::withNotebook(const std::function<void(zv_nt&)>& use) {
    const std::lock_guard lock(mutex_);
    use(notebook_);
}

void Producer::sendFrame(const FrameBytes& frame) {
    const std::lock_guard lock(mutex_);
    link_->send(kClassControl, frame);
}

void Producer::sendRawBytes(ByteView bytes) {
    const std::lock_guard lock(mutex_);
    if (link_->isLinked()) zv_buf_put(link_->connection().tx, bytes);
}

} // namespace zv::standin
