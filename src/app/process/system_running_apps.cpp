#include "app/process/system_running_apps.h"

#include "base/log/private_tmp.h"
#include "os/folders.h"
#include "runtime/clock.h"
#include "runtime/numbers.h"
#include "runtime/resources.h"
#include "runtime/text.h"

#include <QDir>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace zv {
namespace {

constexpr int kActivationPatienceMs = 2000;
constexpr std::size_t kLargestRequest = 65536;
constexpr char kDone = '.';

/// The folder of the sockets, locked: of two launches in the same instant, the later one finds the earlier listening.
class InstanceFolder {
public:
    explicit InstanceFolder(const QString& bundleID) : path_(os::folder(os::Folder::runtime) / toPath(bundleID)) {
        if (!ZVPrivateTmp::ensureDir(fromPath(path_))) return;
        folder_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ::flock(folder_.get(), LOCK_EX);
    }

    [[nodiscard]] bool usable() const { return folder_.valid(); }
    [[nodiscard]] std::filesystem::path fileOf(const QString& name) const { return path_ / toPath(name); }
    [[nodiscard]] QStringList names() const { return QDir(fromPath(path_)).entryList(QDir::System); }

    /// Calls `bind` or `connect`. The address goes through the descriptor, since the path may be too long for one.
    bool attach(decltype(::connect)* call, const os::FileDescriptor& socket, const QString& name) const {
        sockaddr_un address{.sun_family = AF_UNIX};
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder_.get(),
                      qPrintable(name));
        return socket.get() >= 0 &&
               call(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

private:
    std::filesystem::path path_;
    os::FileDescriptor folder_;
};

os::FileDescriptor newSocket() {
    return os::FileDescriptor(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

/// A request holds each link followed by a zero byte, then one more, so that it is never empty.
QByteArray encodeRequest(const QStringList& links) {
    QByteArray request;
    for (const QString& link : links) request += link.toUtf8() + '\0';
    return request + '\0';
}

/// None when the other side only looked whether we are there.
std::optional<QStringList> receiveRequest(const os::FileDescriptor& connection) {
    std::string request(kLargestRequest, '\0');
    const ssize_t size = ::recv(connection.get(), request.data(), request.size(), 0);
    if (size <= 0) return std::nullopt;
    return fromUtf8(std::string_view(request).substr(0, size)).split(QChar::Null, Qt::SkipEmptyParts);
}

void answerRequest(QObject* owner, os::FileDescriptor accepted, const InstanceSocket::OnActivate& onActivate) {
    if (!accepted) return;
    const auto connection = std::make_shared<os::FileDescriptor>(std::move(accepted));
    auto* notifier = new QSocketNotifier(connection->get(), QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, connection, onActivate] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        const std::optional<QStringList> links = receiveRequest(*connection);
        if (!links) return;
        QByteArray answer(1, kDone);
        for (const LinkVerdict verdict : onActivate(*links)) answer += static_cast<char>(verdict);
        ::send(connection->get(), answer.data(), static_cast<std::size_t>(answer.size()), MSG_NOSIGNAL);
    });
}

} // namespace

InstanceSocket::InstanceSocket(std::optional<QString> bundleID) : identity_{std::move(bundleID), ::getpid(), {}} {
    if (identity_.bundleID.value_or("").isEmpty()) return;
    const InstanceFolder folder(*identity_.bundleID);
    if (!folder.usable()) return;

    const QString name = formatText("%.6f", systemClock().uptime());
    identity_.launchDate = parseReal(name);
    os::FileDescriptor socket = newSocket();
    if (!folder.attach(::bind, socket, name)) return;
    file_ = folder.fileOf(name);
    if (::listen(socket.get(), SOMAXCONN) == 0) listener_ = std::move(socket);
}

InstanceSocket::~InstanceSocket() {
    if (!file_.empty()) ::unlink(file_.c_str());
}

void InstanceSocket::serve(QObject* owner, OnActivate onActivate) {
    if (!listener_) return;
    auto* notifier = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [this, owner, onActivate = std::move(onActivate)] {
        os::FileDescriptor accepted(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        answerRequest(owner, std::move(accepted), onActivate);
    });
}

SystemRunningApp::SystemRunningApp(os::FileDescriptor connection, std::optional<double> launchDate, QStringList links)
    : connection_(std::move(connection)), launchDate_(launchDate), links_(std::move(links)) {}

pid_t SystemRunningApp::pid() const {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection_.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
}

bool SystemRunningApp::activate() {
    const QByteArray request = encodeRequest(links_);
    if (::send(connection_.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return false;
    pollfd answered{.fd = connection_.get(), .events = POLLIN};
    if (::poll(&answered, 1, kActivationPatienceMs) != 1) return false;
    std::string answer(1 + static_cast<std::size_t>(links_.size()), '\0');
    const ssize_t size = ::recv(connection_.get(), answer.data(), answer.size(), 0);
    if (size < 1) return false;
    if (static_cast<std::size_t>(size) == answer.size()) {
        verdicts_.emplace();
        for (const char verdict : std::string_view(answer).substr(1)) {
            verdicts_->push_back(static_cast<LinkVerdict>(verdict));
        }
    }
    return true;
}

std::vector<std::shared_ptr<RunningApp>> SystemRunningApps::apps(const QString& bundleID) const {
    const InstanceFolder folder(bundleID);
    if (!folder.usable()) return {};
    std::vector<std::shared_ptr<RunningApp>> found;
    for (const QString& name : folder.names()) {
        os::FileDescriptor connection = newSocket();
        if (folder.attach(::connect, connection, name)) {
            found_.push_back(std::make_shared<SystemRunningApp>(std::move(connection), parseReal(name), links_));
            found.push_back(found_.back());
        } else if (errno == ECONNREFUSED) {
            ::unlink(folder.fileOf(name).c_str());
        }
    }
    return found;
}

std::optional<std::vector<LinkVerdict>> SystemRunningApps::verdicts() const {
    for (const auto& app : found_) {
        if (app->verdicts()) return app->verdicts();
    }
    return std::nullopt;
}

} // namespace zv
