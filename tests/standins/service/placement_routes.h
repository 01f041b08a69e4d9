#pragma once

#include "os/crypto.h"
#include "standins/web/web_server.h"

#include <QByteArray>
#include <QString>

namespace zv::standin {

/// The signed node list at /v1/bootstrap and the region answer at /v1/region, on every host.
class PlacementRoutes {
public:
    /// Starts with `nodes` published as list number 1, and the asking computer outside Russia.
    PlacementRoutes(WebServer& server, nlohmann::json nodes);

    /// The list-signing key of this run, in base64.
    [[nodiscard]] QString publicKey() const;

    /// A sound list of the nodes, issued now and good for 60 days.
    [[nodiscard]] nlohmann::json list(int seq) const;
    [[nodiscard]] QByteArray envelope(const nlohmann::json& list) const { return envelope(list, seed_); }
    [[nodiscard]] static QByteArray envelope(const nlohmann::json& list, const os::Key& seed);

    void publish(const nlohmann::json& list);
    void setAskerInRussia(bool inRussia);

private:
    WebServer& server_;
    const os::Key seed_ = os::randomKey();
    const nlohmann::json nodes_;
    QByteArray published_;
    bool askerInRussia_ = false;
};

} // namespace zv::standin
