#pragma once

#include "services/camera/link/cam_call.h"
#include "services/camera/pairing/cam_host.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// One connected phone, for a list of cameras.
struct CamLinkInfo {
    QString peerID;
    QString name;
    std::optional<CamRole> role;
    std::uint64_t framesReceived = 0;
    std::uint64_t framesSent = 0;
    double fps = 0;
    QString codec;
    std::int64_t droppedNonHost = 0;
};

/// This computer's side of the phone camera. It receives the video of every paired phone that connects, and lets the
/// active one's picture replace that of the local video. Main thread only.
class CamLinkHost {
public:
    CamLinkHost(std::unique_ptr<CamHost> host, std::shared_ptr<ZVVLocalVideo> local, CamLinkConfig config, LogLine log);
    ~CamLinkHost();

    /// As the application uses it: under this computer's name, with the pairs in the keyring.
    [[nodiscard]] static std::unique_ptr<CamLinkHost>
    app(std::shared_ptr<ZVVLocalVideo> local, LogLine log = [](const QString&) {});

    /// For pairing.
    [[nodiscard]] CamHost& host() { return *host_; }

    /// Listens, and gives the port; 0 when it did already. Throws what `CamHost::start` throws.
    Task<std::uint16_t> start();
    /// Listens, in a moment, provided that a phone is paired.
    void openSession();
    void closeSession() { stop(); }
    /// Drops every phone, and gives the local video its own picture back.
    void stop();

    [[nodiscard]] const std::optional<QString>& activeCamera() const { return active_; }
    [[nodiscard]] std::vector<CamLinkInfo> cameras() const;
    /// Null when that phone is not connected.
    [[nodiscard]] ZVVBusPtr bus(const QString& peerID) const;

    /// The source is now that phone, or with none this computer's camera.
    std::function<void(const std::optional<QString>& peerID)> onSource;

private:
    class CamLinkPeer;

    Task<> startIfPaired();
    Task<bool> isAnyPhonePaired() const;
    void handle(const CamHostEvent& event);
    void connected(const std::shared_ptr<CamSession>& session);
    void disconnected(const QString& peerID);
    void rosterChanged(const CamRosterEvent& event);
    void switchTo(const std::optional<QString>& peerID);
    void setSource(const std::optional<QString>& peerID);

    const std::unique_ptr<CamHost> host_;
    const std::shared_ptr<ZVVLocalVideo> local_;
    const CamLinkConfig config_;
    const LogLine log_;
    std::map<QString, std::unique_ptr<CamLinkPeer>> peers_;
    std::optional<QString> active_;
    bool running_ = false; ///< Or starting.
    Lifetime sinceStop_;
    TaskScope opening_;
};

} // namespace zv
