// What airhushd reads, as root: a request from any user of the socket's group, and its own files, which a damaged
// disk or another copy of the daemon can leave half written; and what its clients read of its replies.

#include "airhushd/login_user.h"
#include "airhushd/protocol.h"
#include "airhushd/state_file.h"
#include "support/basics/temp_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zv;

/// A reply that is read is written as a packet that reads back as the same reply.
void readReply(std::string_view packet) {
    const zv_awh_reply reply = zv_awh_decode_reply(packet);
    const zv_awh_reply again = zv_awh_decode_reply(zv_awh_encode_reply(reply));
    if (again.ok != reply.ok || again.up != reply.up || again.snap != reply.snap || again.holders != reply.holders ||
        again.err != reply.err)
        std::abort();
}

/// Every name is known, as its length; a line gives at most one range.
void readSubordinateIds(std::string_view text) {
    const auto ranges =
        zv_awh_parse_subordinate_ids(text, [](const std::string& name) { return std::optional<uid_t>(name.size()); });
    if (ranges.size() > static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1) std::abort();
}

/// The state file, one for every input, in a folder of its own that goes when the run ends: the daemon opens its
/// files without following a link.
void hold(const std::string& path, std::string_view bytes) {
    const os::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file || ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
}

/// A table that is read holds no more holders than the daemon keeps.
void readState(std::string_view bytes) {
    static const test::TempFolder folder;
    const std::string path = folder / "airhushd.state";
    hold(path, bytes);
    zv_awh_state state;
    const int result = zv_awh_load(path, state);
    if (result != kAwhLoaded && state != zv_awh_state()) std::abort();
    if (state.holders.size() > kAwhMaxHolders) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() <= kAwhMaxPacketBytes) static_cast<void>(zv_awh_decode_request(input));
    readReply(input);
    readSubordinateIds(input);
    readState(input);
    return 0;
}
