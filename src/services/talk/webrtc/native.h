#pragma once

/// WebRTC's own objects. For this module's sources only.

#include <api/peer_connection_interface.h>
#include <rtc_base/thread.h>

#include <memory>

namespace zv {

struct NativeFactory {
    std::unique_ptr<rtc::Thread> network = rtc::Thread::CreateWithSocketServer();
    std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
    std::unique_ptr<rtc::Thread> signaling = rtc::Thread::Create();
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
};

struct NativeConnection {
    std::shared_ptr<NativeFactory> owner; ///< First, since the others are released on its threads.
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> talkTrack;
};

} // namespace zv
