#pragma once

/// Real sessions through a relay and a bad network, broken again and again in ways drawn from a seed.
/// Afterwards every frame of every take is judged against what the performer's blackbox holds.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zv::test {

struct SoakOptions {
    std::uint32_t seed = 1;
    int faults = 200;
    double seconds = 600; ///< Over which the faults are spread; each is followed by a clean stretch.
    int transport = 0;    ///< As `zv_xt_parse` gives it.
    /// A device of a private PipeWire, which can be unplugged, in place of the simulated card.
    bool pipeWireCard = false;
    bool opus = false; ///< The producer sends the backing track with the codec.
    /// The kinds of fault to draw from, by their short names (see `faultKinds`); empty for all of them.
    std::vector<std::string> kinds;
};

/// The short names of the kinds of fault, in the order of the table in docs/soak.md.
[[nodiscard]] const std::vector<std::string>& faultKinds();

/// What the frames of all sessions came to.
struct SoakVerdict {
    std::map<std::string, int> faults; ///< Injected, by kind.

    std::uint64_t delivered = 0; ///< Held by the blackbox and at the producer, bit for bit.
    std::uint64_t liveOnly = 0;  ///< At the producer, but never written: the disk refused, or the engine died first.
    std::uint64_t gaps = 0;      ///< Neither: the performer said that it does not hold them.
    std::uint64_t pending = 0;   ///< Held, of the session still running at the end, and not yet asked for.

    std::uint64_t lost = 0;      ///< Held, and not at the producer.
    std::uint64_t corrupted = 0; ///< At the producer with other bits than the blackbox holds.
    std::uint64_t unmarked = 0;  ///< Known to the producer, neither there nor said to be missing.
    std::uint64_t deleted = 0;   ///< Unconfirmed frames that the blackbox held once and holds no more.
    std::uint64_t conflicts = 0; ///< Samples that arrived twice with other bits.
    int sessions = 0;
    int selfEnded = 0; ///< Times that the engine ended without being told to, and was started again.

    std::uint64_t worstKillFrames = 0; ///< The most audio that one SIGKILL of the engine cost.
    /// The same by what else was wrong when the engine died: a network blackout, a full disk, both or neither.
    std::map<std::string, std::uint64_t> worstKillFramesWhen;
    std::uint32_t rate = 48000;

    std::uint64_t backlog = 0;     ///< Frames that the producer lacked when the last fault was over.
    std::uint64_t outstanding = 0; ///< The same when the soak stopped waiting for them.
    bool caughtUp = false;
    double catchUpSeconds = 0; ///< Until the backlog was gone, or until it last shrank.

    [[nodiscard]] bool failed() const { return lost + corrupted + unmarked + deleted + conflicts > 0; }
};

/// Runs inside network and mount namespaces of its own, where it is root. Prints each fault as it injects it.
[[nodiscard]] SoakVerdict runSoak(const SoakOptions& options);

} // namespace zv::test
