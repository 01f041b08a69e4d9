#pragma once

/// WebRTC's own objects. For this module's sources only.

#include "services/talk/webrtc/media_thread.h"

#include <api/peer_connection_interface.h>
#include <rtc_base/thread.h>

#include <memory>

namespace zv {

/// The media thread is also WebRTC's network thread: it reads and writes the sockets, seals and opens each packet, and
/// runs the media engine's work (receiving, the pacer, the send controller) that each packet calls for, in the same
/// task rather than in a task posted to another thread that a wake-up then runs.
struct NativeFactory {
    std::unique_ptr<rtc::Thread> media = makeMediaThread();
    std::unique_ptr<rtc::Thread> signaling = rtc::Thread::Create();
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
};

struct NativeConnection {
    std::shared_ptr<NativeFactory> owner; ///< First, since the others are released on its threads.
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> talkTrack;
};

} // namespace zv
