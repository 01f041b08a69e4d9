#pragma once

#include "standins/rooms/signal_routes.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"
#include "support/tls/test_ca.h"

namespace zv::standin {

/// A real coturn at the service's relay host; only inside a test's own namespaces.
///
///     hub.setTurnServer(coturn.over(Coturn::Transport::udp));
class Coturn {
public:
    enum class Transport { udp, tcp, tls };

    /// Returns once it listens.
    explicit Coturn(const test::TestCa& authority = test::TestCa::shared());

    [[nodiscard]] TurnServer over(Transport transport) const;
    [[nodiscard]] std::string log() const { return process_.output(); }

private:
    [[nodiscard]] test::Command command(const test::TestCertificate& certificate) const;

    test::TempFolder folder_;
    const QByteArray secret_;
    test::ChildProcess process_;
};

} // namespace zv::standin
