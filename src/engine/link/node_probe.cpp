#include "engine/link/node_probe.h"

#include "engine/link/carrier.h"
#include "engine/link/relay_lines.h"
#include "engine/link/restricted_region.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <list>
#include <sstream>
#include <utility>
#include <vector>

namespace zv {
namespace {

constexpr std::size_t kMaxNodes = 8;
constexpr int kDefaultBudgetMs = 1500;
constexpr int kDefaultPings = 16;
constexpr int kMaxPings = 64;
constexpr int kDefaultIntervalMs = 40;
constexpr std::size_t kMaxLineBytes = 300;
constexpr std::size_t kMaxNodeNameBytes = 23;
constexpr std::size_t kMaxPeersBytes = 255;
constexpr std::size_t kMaxWhyBytes = 95;
/// An unanswered echo counts as lost only after three round trips, and no sooner than this.
constexpr double kMinLossWaitMs = 300;

constexpr std::string_view kAnswerPrefix = "ZOLVANE-RELAY PROBE 1";
constexpr const char* kNotProtocol = "ответ не по протоколу релея";

struct ProbePlan {
    std::string probeLine;
    std::string caPath;
    std::size_t pings = 0;
    Ticks interval = 0;
    Ticks start = 0;
    double budgetSeconds = 0;
};

/// At most `bytes` of the text, cut before a character rather than inside one.
std::string cutBetweenCharacters(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    const auto isContinuation = [&text](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (bytes > 0 && isContinuation(bytes)) --bytes;
    text.resize(bytes);
    return text;
}

double percentile(const std::vector<double>& sorted, double share) {
    return sorted[static_cast<std::size_t>(std::lround(share * static_cast<double>(sorted.size() - 1)))];
}

/// The probe of one node.
class NodeProbe {
public:
    NodeProbe(zv_np_res& result, const ProbePlan& plan) : result_(result), plan_(plan) {
        result_ = {.name = result.name, .addr = result.addr, .ru = result.ru};
        const zv_tls_opt tls{.on = true, .ca_path = plan.caPath, .ru = result_.ru};
        const bool wellFormed = zv_relay_addr_ok(result_.addr);
        if (wellFormed && zv_nwc_connect_tls(result_.addr, connection_, &tls) == 0) return;
        finish(wellFormed && result_.ru && errno == EAGAIN
                   ? formatted("узел в РФ: %d подключений TLS за %.0f с — проба позже (R267)", kRestrictedConnects,
                               kRestrictedWindowSeconds)
                   : formatted("адрес «%.60s» не принят", result_.addr.c_str()));
    }

    [[nodiscard]] bool isFinished() const { return state_ == State::finished; }

    void step() {
        if (isFinished()) return;
        if (zv_now() >= plan_.start + ticksFromSeconds(plan_.budgetSeconds)) return giveUp();
        if (state_ == State::connecting) return connect();

        const bool broken = zv_xc_pump(connection_, 0) < 0;
        if (state_ == State::asked) readAnswer(broken);
        if (state_ == State::echoing) exchangeEchoes(broken);
    }

private:
    enum class State { connecting, asked, echoing, finished };

    struct Echo {
        Ticks sentAt = 0;
        std::optional<double> roundTripMs;
    };

    void connect() {
        zv_conn_outcome outcome;
        const int result = zv_xc_connect_step(connection_, zv_now(), &outcome, plan_.budgetSeconds);
        if (result < 0)
            finish(outcome.text.empty() ? "отказ соединения" : cutBetweenCharacters(outcome.text, kMaxWhyBytes));
        if (result != 1) return;
        result_.setup_ms = ticksToMs(zv_now() - plan_.start);
        state_ = State::asked;
        sendLine(plan_.probeLine);
    }

    /// A break that this pump meets is met again by the next step's.
    void sendLine(const std::string& line) {
        zv_buf_put(connection_.tx, asBytes(line));
        zv_xc_pump(connection_, 0);
    }

    std::optional<std::string> takeLine() {
        const auto line = firstLine(asText(connection_.rx.unread()), kMaxLineBytes);
        if (!line) return std::nullopt;
        std::string text(line->text);
        zv_buf_consume(connection_.rx, line->bytes);
        return text;
    }

    /// Once every whole line has been taken.
    [[nodiscard]] bool isLineTooLong() const { return connection_.rx.size() >= kMaxLineBytes; }

    void readAnswer(bool broken) {
        const auto line = takeLine();
        if (!line) {
            if (broken || isLineTooLong()) finish(broken ? "релей закрыл соединение" : kNotProtocol);
        } else if (zv_np_parse_head(*line, result_) == 0) {
            state_ = State::echoing;
        } else if (line->starts_with(kRelayErrorPrefix)) {
            result_.old = true;
            result_.rtt_ms = result_.setup_ms / 2; // TCP and TLS took one round trip each.
            finish("");
        } else {
            finish(kNotProtocol);
        }
    }

    void exchangeEchoes(bool broken) {
        const Ticks now = zv_now();
        while (const auto line = takeLine()) takeEcho(*line, now);
        if (broken || isLineTooLong() || std::cmp_equal(result_.got, plan_.pings)) return judgeEchoes();

        if (echoes_.size() < plan_.pings && (echoes_.empty() || now >= echoes_.back().sentAt + plan_.interval)) {
            echoes_.push_back({.sentAt = now});
            sendLine(formatted("P %d\n", result_.sent++));
        }
    }

    void takeEcho(const std::string& line, Ticks now) {
        std::istringstream words(line);
        std::size_t number = 0;
        if (words.get() != 'P' || !(words >> number) || number >= echoes_.size() || echoes_[number].roundTripMs) return;
        echoes_[number].roundTripMs = ticksToMs(now - echoes_[number].sentAt);
        ++result_.got;
    }

    void judgeEchoes() {
        std::vector<double> roundTrips;
        for (const Echo& echo : echoes_) {
            if (echo.roundTripMs) roundTrips.push_back(*echo.roundTripMs);
        }
        if (!roundTrips.empty()) {
            std::ranges::sort(roundTrips);
            result_.rtt_ms = percentile(roundTrips, 0.5);
            result_.jit_ms = percentile(roundTrips, 0.9) - result_.rtt_ms;
        }
        result_.loss = lossAmongEchoesOlderThan(std::max(3 * result_.rtt_ms, kMinLossWaitMs));
        finish(roundTrips.empty() ? "эхо не вернулось" : "");
    }

    [[nodiscard]] double lossAmongEchoesOlderThan(double ageMs) const {
        const Ticks now = zv_now();
        double counted = 0;
        double lost = 0;
        for (const Echo& echo : echoes_) {
            if (ticksToMs(now - echo.sentAt) < ageMs) break;
            ++counted;
            if (!echo.roundTripMs) ++lost;
        }
        return counted > 0 ? lost / counted : 0;
    }

    void giveUp() {
        if (state_ == State::echoing) return judgeEchoes();
        finish(state_ == State::connecting ? "не соединился за срок" : "релей не ответил на пробу");
    }

    void finish(std::string why) {
        result_.ok = why.empty();
        result_.why = std::move(why);
        zv_xc_close(connection_);
        state_ = State::finished;
    }

    zv_np_res& result_;
    const ProbePlan& plan_;
    zv_xc connection_;
    State state_ = State::connecting;
    std::vector<Echo> echoes_;
};

std::string jsonText(std::string_view text) {
    std::string quoted = "\"";
    for (const char character : text) {
        if (character == '"' || character == '\\') quoted += '\\';
        quoted += static_cast<unsigned char>(character) < ' ' ? ' ' : character;
    }
    return quoted + '"';
}

} // namespace

int zv_np_run(std::span<zv_np_res> results, std::string_view token, int budget_ms, const std::string& ca_path,
              int pings, int interval_ms) {
    results = results.first(std::min(results.size(), kMaxNodes));
    const std::string tokenPart = zv_relay_token_ok(token) ? " " + std::string(token) : "";
    const ProbePlan plan{.probeLine = "ZOLVANE-RELAY 1 PROBE" + tokenPart + "\n",
                         .caPath = ca_path,
                         .pings = static_cast<std::size_t>(pings < 1 ? kDefaultPings : std::min(pings, kMaxPings)),
                         .interval = ticksFromMs(interval_ms < 1 ? kDefaultIntervalMs : interval_ms),
                         .start = zv_now(),
                         .budgetSeconds = (budget_ms < 1 ? kDefaultBudgetMs : budget_ms) / 1000.0};

    std::list<NodeProbe> probes;
    for (zv_np_res& result : results) probes.emplace_back(result, plan);
    while (!std::ranges::all_of(probes, &NodeProbe::isFinished)) {
        for (NodeProbe& probe : probes) probe.step();
        zv_sleep_ms(1);
    }
    return static_cast<int>(std::ranges::count_if(results, &zv_np_res::ok));
}

std::string zv_np_json(const zv_np_res& result) {
    return formatted(R"({"node":%s,"addr":%s,"ok":%d,"old":%d,"setup_ms":%.1f,"rtt_ms":%.1f,"jit_ms":%.1f,)"
                     R"("loss":%.3f,"sent":%d,"got":%d,"rnode":%s,"tok":%s,"peers":%s,"why":%s})",
                     jsonText(result.name).c_str(), jsonText(result.addr).c_str(), result.ok, result.old,
                     result.setup_ms, result.rtt_ms, result.jit_ms, result.loss, result.sent, result.got,
                     jsonText(result.rname).c_str(), jsonText(result.tok).c_str(), jsonText(result.peers).c_str(),
                     jsonText(result.why).c_str());
}

int zv_np_parse_head(std::string_view line, zv_np_res& result) {
    if (!line.starts_with(kAnswerPrefix)) return -1;
    std::istringstream words{std::string(line.substr(kAnswerPrefix.size()))};
    std::string node;
    std::string verdict;
    std::string peers;
    if (!(words >> node >> verdict >> peers) || node.size() > kMaxNodeNameBytes) return -1;
    if (verdict != "ok" && verdict != "no" && verdict != "-") return -1;
    result.rname = node;
    result.tok = verdict;
    result.peers = peers.substr(0, kMaxPeersBytes);
    return 0;
}

} // namespace zv
