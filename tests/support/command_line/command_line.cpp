#include "support/command_line/command_line.h"

#include "engine/util/format.h"
#include "os/arguments.h"
#include "os/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zv::test {
namespace {

constexpr std::size_t kLongestToken = 4096;

std::optional<std::string> environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

template <typename Number>
std::optional<Number> wholeNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

} // namespace

CommandLine CommandLine::taken(int argc, char** argv) {
    CommandLine line({argv + 1, argv + argc});
    os::hideSecretArguments(argc, argv, {"--relay-token"});
    return line;
}

void CommandLine::refuseUnknown(const KnownOptions& known) const {
    for (auto argument = arguments_.begin(); argument != arguments_.end(); ++argument) {
        if (std::ranges::find(known.flags, *argument) != known.flags.end()) continue;
        if (std::ranges::find(known.valued, *argument) == known.valued.end())
            throw std::invalid_argument(*argument + " is no option of this program; --help lists them");
        if (++argument == arguments_.end()) throw std::invalid_argument(argument[-1] + " needs a value after it");
    }
}

bool CommandLine::has(std::string_view option) const {
    return std::ranges::find(arguments_, option) != arguments_.end();
}

std::optional<std::string> CommandLine::text(std::string_view option) const {
    const auto found = std::ranges::find(arguments_, option);
    if (found == arguments_.end()) return std::nullopt;
    if (found + 1 == arguments_.end()) throw std::invalid_argument(std::string(option) + " needs a value after it");
    return found[1];
}

std::optional<double> CommandLine::real(std::string_view option, double lowest, double highest) const {
    const auto given = text(option);
    if (!given) return std::nullopt;
    const auto value = parsedReal(*given);
    if (value && *value >= lowest && *value <= highest) return value;
    throw std::invalid_argument(formatted("%.*s takes a number from %g to %g, not \"%s\"", int(option.size()),
                                          option.data(), lowest, highest, given->c_str()));
}

std::optional<int> CommandLine::integer(std::string_view option, int lowest, int highest) const {
    const auto given = text(option);
    if (!given) return std::nullopt;
    const auto value = parsedInteger(*given);
    if (value && *value >= lowest && *value <= highest) return value;
    throw std::invalid_argument(formatted("%.*s takes a whole number from %d to %d, not \"%s\"", int(option.size()),
                                          option.data(), lowest, highest, given->c_str()));
}

std::optional<std::string> CommandLine::writablePath(std::string_view option) const {
    auto given = text(option);
    if (!given) return std::nullopt;
    const auto refuse = [&](int error) {
        throw std::invalid_argument(formatted("%.*s cannot write \"%s\": %s", int(option.size()), option.data(),
                                              given->c_str(), std::generic_category().message(error).c_str()));
    };
    if (given->empty()) refuse(ENOENT);
    const std::filesystem::path path = std::filesystem::absolute(*given);
    struct stat found{};
    if (::stat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode)) refuse(EISDIR);
    // The file is made in its folder and renamed to its name, and the folders missing above it are made first:
    // the nearest folder that is there must take a new file.
    std::filesystem::path folder = path.parent_path();
    while (::stat(folder.c_str(), &found) != 0 && errno == ENOENT && folder.has_relative_path())
        folder = folder.parent_path();
    const os::FileDescriptor probe(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!probe && errno != EOPNOTSUPP) refuse(errno);
    return given;
}

std::optional<std::string> CommandLine::relayToken() const {
    if (const auto given = text("--relay-token")) return given;
    if (const auto file = text("--relay-token-file")) {
        const os::SecretLine token = os::readSecretLine(*file, kLongestToken);
        if (!token.line) throw std::invalid_argument("--relay-token-file: " + *file + " " + token.refusal);
        return token.line;
    }
    return environmentText("ZOLVANE_RELAY_TOKEN");
}

std::optional<int> parsedInteger(std::string_view text) {
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
    return wholeNumber<int>(text, 10);
}

std::optional<os::Key> roomKeyFromEnvironment() {
    const auto digits = environmentText("ZOLVANE_ROOM_KEY");
    if (!digits) return std::nullopt;
    os::Key key{};
    for (std::size_t index = 0; index < key.size(); ++index) {
        const auto byte = digits->size() == 2 * key.size() ? wholeNumber<std::uint8_t>(digits->substr(2 * index, 2), 16)
                                                           : std::nullopt;
        if (!byte) throw std::invalid_argument("ZOLVANE_ROOM_KEY must be 64 hexadecimal digits");
        key[index] = *byte;
    }
    return key;
}

TerminationSignals::TerminationSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void TerminationSignals::wait() const {
    int received = 0;
    sigwait(&signals_, &received);
}

StopRequest::StopRequest() : arrived_(signalfd(-1, &held_.signals(), SFD_CLOEXEC)), ended_(eventfd(0, EFD_CLOEXEC)) {
    if (!arrived_ || !ended_) throw std::system_error(errno, std::generic_category(), "the stop's descriptors");
    waiter_ = std::thread([this] {
        std::array<pollfd, 2> sources{{{arrived_.get(), POLLIN, 0}, {ended_.get(), POLLIN, 0}}};
        while (::poll(sources.data(), sources.size(), -1) < 0 && errno == EINTR) {}
        asked_ = sources[0].revents != 0;
    });
}

StopRequest::~StopRequest() {
    if (!waiter_.joinable()) return;
    eventfd_write(ended_.get(), 1);
    waiter_.join();
}

void StopRequest::wait() {
    if (waiter_.joinable()) waiter_.join();
}

} // namespace zv::test
