#include "e2e/app/direct_session.h"

#include <cmath>
#include <csignal>

namespace zv::test {

void DirectSession::start(const std::string& producerName, Command arguments, const EnvironmentChanges& environment) {
    if (!display) display.emplace();
    this->producerName = producerName;
    // The program of a step before goes first, so that, should that step have failed, what it reports is what it
    // showed then, with its producer still there.
    app.reset();
    producer.emplace(standin::ProducerOptions{.name = producerName});
    arguments.insert(arguments.end(), {"--connect", producer->address()});
    app.emplace(*display, arguments, environment);
    static_cast<void>(app->control(Wanted::containing(QString::fromStdString(producerName))));
}

testing::AssertionResult DirectSession::recordTake(int take) {
    const QString recording = QString("Recording · take %1").arg(take);
    producer->sendEvent(standin::numberEvent("rec_on", take));
    if (!app->waitFor(recording)) return testing::AssertionFailure() << "never showed " << recording.toStdString();
    producer->sendEvent(standin::numberEvent("rec_off", take));
    producer->sendEvent(standin::listEvent("saved", {take, 1}));
    const QString kept = QString("%1 has take %2").arg(QString::fromStdString(producerName)).arg(take);
    if (!app->waitFor(kept)) return testing::AssertionFailure() << "never showed " << kept.toStdString();
    return testing::AssertionSuccess();
}

testing::AssertionResult DirectSession::quitBySignal() {
    app->process().signal(SIGTERM);
    const std::optional<int> status = app->waitForExit();
    if (status != 0) return testing::AssertionFailure() << "exited with " << (status ? *status : -1);
    return testing::AssertionSuccess();
}

bool DirectSession::waitForLevel(const std::string& name, double level) const {
    return waitUntil([&] { return std::abs(reported(name).level - level) < 1e-6; });
}

} // namespace zv::test
