#include "services/talk/webrtc/media_thread.h"

#include <rtc_base/event.h>
#include <rtc_base/physical_socket_server.h>
#include <rtc_base/socket.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace zv {
namespace {

constexpr webrtc::TimeDelta kPatience = webrtc::TimeDelta::Seconds(20);

/// Reads each datagram on the thread's socket and posts, from inside the thread's wait, the news of it.
class Reader : public sigslot::has_slots<> {
public:
    Reader(rtc::Thread& thread, rtc::Event& read) : thread_(thread), read_(read) {}

    void onRead(rtc::Socket* socket) {
        std::array<char, 8> datagram{};
        socket->Recv(datagram.data(), datagram.size(), nullptr);
        thread_.PostTask([this] { read_.Set(); });
    }

private:
    rtc::Thread& thread_;
    rtc::Event& read_;
};

// The thread runs what it posts to itself from a task, from a task that another thread posted, and from a socket's
// event inside its wait, where a post that woke nobody would wait for the next packet or timer, which never come.
TEST(MediaThread, RunsWhatItPostsToItselfFromATaskAndFromASocketsEvent) {
    const std::unique_ptr<rtc::Thread> thread = makeMediaThread();
    thread->Start();

    rtc::Event chained;
    thread->PostTask([&] {
        thread->PostTask([&] { thread->PostDelayedTask([&] { chained.Set(); }, webrtc::TimeDelta::Millis(1)); });
    });
    EXPECT_TRUE(chained.Wait(kPatience));

    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, ends.data()), 0);
    rtc::Event read;
    Reader reader(*thread, read);
    std::unique_ptr<rtc::Socket> socket;
    thread->BlockingCall([&] {
        auto* server = static_cast<rtc::PhysicalSocketServer*>(thread->socketserver());
        socket.reset(server->WrapSocket(ends[0]));
        socket->SignalReadEvent.connect(&reader, &Reader::onRead);
    });
    for (int datagram = 0; datagram < 3; ++datagram) {
        ASSERT_EQ(::write(ends[1], "x", 1), 1);
        EXPECT_TRUE(read.Wait(kPatience)) << "datagram " << datagram;
    }
    thread->BlockingCall([&] { socket.reset(); });
    ::close(ends[1]);
    thread->Stop();
}

} // namespace
} // namespace zv
