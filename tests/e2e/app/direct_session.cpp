#include "e2e/app/direct_session.h"

#include <cmath>

namespace zv::test {

void DirectSession::start(const std::string& producerName, Command arguments, const EnvironmentChanges& environment) {
    if (!display) display.emplace();
    producer.emplace(standin::ProducerOptions{.name = producerName});
    arguments.insert(arguments.end(), {"--connect", producer->address()});
    app.emplace(*display, arguments, environment);
    static_cast<void>(app->control(Wanted::containing(QString::fromStdString(producerName))));
}

bool DirectSession::waitForLevel(const std::string& name, double level) const {
    return waitUntil([&] { return std::abs(reported(name).level - level) < 1e-6; });
}

} // namespace zv::test
