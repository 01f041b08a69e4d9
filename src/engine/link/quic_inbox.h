#pragma once

#include "engine/link/connection.h"
#include "engine/util/buffer.h"

#include <cstdint>

namespace zv {

/// The byte with which each side begins the second stream, so that the other learns of it.
inline constexpr std::uint8_t kSecondStreamGreeting = 'O';

/// Sorts what arrives on the three flows of a QUIC group into a connection's receive buffers. The
/// flows may share one buffer, so only whole frames go in, and none before the relay's reply line.
class QuicInbox {
public:
    /// Received stream bytes are appended here, and then sorted.
    zv_buf s0_part;
    zv_buf s1_part;

    void sortStreams(zv_xc& xc);
    void deliverDatagram(zv_xc& xc, ByteView frame);

    [[nodiscard]] bool isPreambleDone() const { return preamble_done; }

private:
    void passPreamble(zv_xc& xc);
    zv_buf& bufferFor(zv_xc& xc, zv_buf& whenSealed);

    bool preamble_done = false;
    bool s1_seen = false;
    zv_buf held; ///< Frames that overtook the reply line.
};

} // namespace zv
