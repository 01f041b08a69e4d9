#include "services/awdl/awdl_system_helper.h"

#include "airhushd/peer_access.h"
#include "airhushd/protocol.h"
#include "base/log/app_log.h"

#include <QFileInfo>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>

namespace zv {
namespace {

constexpr std::array kUnitFolders = {"/etc/systemd/system/", "/run/systemd/system/", "/usr/local/lib/systemd/system/",
                                     "/usr/lib/systemd/system/", "/lib/systemd/system/"};

ZVAwdlReply replyOf(std::string_view packet) {
    const zv_awh_reply reply = zv_awh_decode_reply(packet);
    return {reply.ok, reply.up, reply.holders,
            reply.err.empty() ? std::nullopt : std::optional(QString::fromStdString(reply.err))};
}

} // namespace

ZVAwdlSystemHelper::ZVAwdlSystemHelper(App app, Clock& clock)
    : service_(QString("com.vantrell.%1.airhushd").arg(app == App::studio ? "studio" : "artist")), clock_(clock) {}

ZVAwdlHelperState ZVAwdlSystemHelper::state() const {
    for (const char* folder : kUnitFolders) {
        if (QFileInfo::exists(folder + service_ + ".socket")) return ZVAwdlHelperState::enabled;
    }
    return ZVAwdlHelperState::notFound;
}

ZVAwdlHelperState ZVAwdlSystemHelper::registerDaemon() {
    const ZVAwdlHelperState found = state();
    if (found != ZVAwdlHelperState::enabled) {
        ZVAppLog::line("журнал UI: AWDL помощник не зарегистрирован: не установлен юнит " + service_ + ".socket");
    }
    return found;
}

void ZVAwdlSystemHelper::unregister() {
    dropConnection();
}

void ZVAwdlSystemHelper::send(const QString& op, Done done) {
    const Promise<ZVAwdlReply> reply;
    unanswered_.push_back(reply);
    tasks_.startNow(deliver(reply, std::move(done)));

    const std::string packet = zv_awh_encode_request(op.toStdString());
    const bool sent =
        (socket_ || connectToDaemon()) && ::send(socket_.get(), packet.data(), packet.size(), MSG_NOSIGNAL) >= 0;
    if (!sent) dropConnection();
}

bool ZVAwdlSystemHelper::connectToDaemon() {
    const auto address = zv_awh_socket_address(zv_awh_socket_path(service_.toStdString()));
    os::FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!address || socket.get() < 0) return false;
    // Anyone who may connect can keep the daemon's queue of connections full, by connecting and closing flat out.
    // A connection that waits for room is given it in its turn, where one that gives up at once might never get
    // in; it waits only while the queue is full, and no longer than this.
    constexpr timeval kWaitForRoom{.tv_sec = 0, .tv_usec = 250'000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kWaitForRoom, sizeof kWaitForRoom);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        // The socket lets in root and the group that may change network interfaces. A refused user would be
        // refused at every beat: say so once.
        if (errno == EACCES && !std::exchange(toldNotAllowed_, true)) {
            ZVAppLog::line(
                QString("журнал UI: AWDL помощник не пускает этого пользователя: нужна группа %1").arg(kAwhGroupName));
        }
        return false;
    }
    const auto daemon = zv_awh_peer(socket.get());
    if (!daemon || daemon->uid != zv_awh_helper_req || ::fcntl(socket.get(), F_SETFL, O_NONBLOCK) != 0) return false;

    socket_ = std::move(socket);
    notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readReply(); });
    return true;
}

void ZVAwdlSystemHelper::readReply() {
    std::array<char, kAwhMaxPacketBytes> packet{};
    const ssize_t size = ::recv(socket_.get(), packet.data(), packet.size(), 0);
    if (size < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (size <= 0 || unanswered_.empty()) return dropConnection();
    unanswered_.front().resolve(replyOf({packet.data(), static_cast<std::size_t>(size)}));
    unanswered_.pop_front();
}

void ZVAwdlSystemHelper::dropConnection() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater(); // we may be inside its signal
    }
    socket_.reset();
    for (const auto& reply : std::exchange(unanswered_, {})) reply.resolve({.err = "помощник недоступен"});
}

Task<> ZVAwdlSystemHelper::deliver(Promise<ZVAwdlReply> reply, Done done) {
    const Timer deadline = clock_.after(timeout, [&] { reply.resolve({.err = QString("таймаут %1 с").arg(timeout)}); });
    done(co_await reply);
}

} // namespace zv
