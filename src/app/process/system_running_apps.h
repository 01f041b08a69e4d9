#pragma once

/// How instances find each other. Each listens on a socket in a private folder below the user's runtime folder;
/// the socket's name is its launch date. To activate one is to send it a list of links and await its answer: one
/// byte, then what became of each link, one byte a link (an earlier version sends the first byte alone).

#include "app/process/links.h"
#include "app/process/single_instance.h"
#include "os/file_descriptor.h"

#include <QStringList>

#include <filesystem>

class QObject;

namespace zv {

/// This process's own socket. Without an identifier or a usable folder there is none, and the application just runs.
class InstanceSocket {
public:
    using OnActivate = std::function<std::vector<LinkVerdict>(const QStringList& links)>;

    explicit InstanceSocket(std::optional<QString> bundleID);
    ~InstanceSocket();

    [[nodiscard]] const SelfIdentity& identity() const { return identity_; }
    /// Answers later launches, also those that have been waiting, for as long as `owner` lives.
    void serve(QObject* owner, OnActivate onActivate);

private:
    SelfIdentity identity_;
    os::FileDescriptor listener_;
    std::filesystem::path file_;
};

class SystemRunningApp final : public RunningApp {
public:
    SystemRunningApp(os::FileDescriptor connection, std::optional<double> launchDate, QStringList links);

    [[nodiscard]] pid_t pid() const override;
    [[nodiscard]] std::optional<double> launchDate() const override { return launchDate_; }
    /// Waits two seconds at most. An instance that is busy for longer still gets the links.
    bool activate() override;
    /// After `activate`: what became of each link, in their order; none when the instance did not say.
    [[nodiscard]] const std::optional<std::vector<LinkVerdict>>& verdicts() const { return verdicts_; }

private:
    os::FileDescriptor connection_;
    std::optional<double> launchDate_;
    QStringList links_;
    std::optional<std::vector<LinkVerdict>> verdicts_;
};

class SystemRunningApps final : public RunningApps {
public:
    /// `links` go to the instance that is activated.
    explicit SystemRunningApps(QStringList links = {}) : links_(std::move(links)) {}

    /// Also clears away the sockets of instances that were killed.
    [[nodiscard]] std::vector<std::shared_ptr<RunningApp>> apps(const QString& bundleID) const override;
    /// Of the instance that was activated last: what became of each link; none when it did not say.
    [[nodiscard]] std::optional<std::vector<LinkVerdict>> verdicts() const;

private:
    QStringList links_;
    mutable std::vector<std::shared_ptr<SystemRunningApp>> found_;
};

} // namespace zv
