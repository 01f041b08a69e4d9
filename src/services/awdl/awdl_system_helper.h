#pragma once

#include "os/file_descriptor.h"
#include "runtime/clock.h"
#include "runtime/task.h"
#include "services/awdl/awdl_helper.h"

#include <QSocketNotifier>

#include <deque>
#include <memory>

namespace zv {

/// Talks to airhushd over its socket, and only when root is at the other end.
///
/// The daemon is a systemd unit that an administrator installs, so there is nothing for a user to
/// register or approve: the state is `enabled` when the unit is present, and `notFound` otherwise.
class ZVAwdlSystemHelper : public ZVAwdlHelper {
public:
    enum class App { studio, artist };

    /// Seconds to wait for a reply.
    static constexpr int timeout = 3;

    explicit ZVAwdlSystemHelper(App app, Clock& clock = systemClock());

    /// The name of the unit and of its socket.
    [[nodiscard]] const QString& service() const { return service_; }

    [[nodiscard]] ZVAwdlHelperState state() const override;
    ZVAwdlHelperState registerDaemon() override;
    /// Drops the connection, and with it any hold.
    void unregister() override;
    void openApproval() override {}
    void send(const QString& op, Done done) override;

private:
    bool connectToDaemon();
    void readReply();
    void dropConnection();
    Task<> deliver(Promise<ZVAwdlReply> reply, Done done);

    QString service_;
    Clock& clock_;
    os::FileDescriptor socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
    /// Oldest first. One that has timed out keeps its place, so its late reply is not taken for the next.
    std::deque<Promise<ZVAwdlReply>> unanswered_;
    TaskScope tasks_;
    bool toldNotAllowed_ = false;
};

} // namespace zv
