#include "support/views/still_contacts.h"
#include "ui/kit/contacts/contacts_views.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>

namespace zv {
namespace {

constexpr int kContacts = 200;

/// Contacts whose list is observed, as the service's is.
class Roster : public test::StillContacts {
public:
    Observable<std::vector<ZVContact>> live;

    std::vector<ZVContact> contacts() const override { return live.get(); }
};

std::vector<ZVContact> roster(int presenceShift) {
    std::vector<ZVContact> list;
    for (int i = 0; i < kContacts; ++i) {
        ZVContact entry;
        entry.id = "u" + QString::number(i);
        entry.name = "Contact " + QString::number((i * 7919) % kContacts);
        entry.status = (i + presenceShift) % 3 == 0 ? ZVContactStatus::online : ZVContactStatus::offline;
        entry.lastSessionAt = 1738300000.0 - i * 3600;
        list.push_back(entry);
    }
    return list;
}

ZVContactsScreen makeScreen(std::shared_ptr<Roster> source) {
    return ZVContactsScreen(
        source, ZVContactsRole::artist, ZVContactsText{},
        std::make_shared<ZVCallSoundRouter>(std::make_shared<test::SilentSounds>()),
        [](const ZVContact&) { return nullptr; }, [] { return nullptr; }, [] { return QString(); });
}

/// One application for the program: benchmarks run one after the other on the main thread.
QApplication& application() {
    static int argumentCount = 1;
    static char name[] = "contacts";
    static char* arguments[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication made(argumentCount, arguments);
    return made;
}

/// Reading the rows searches, sorts and maps the whole list; the views read them for every row they draw.
void DeriveTheRowsOfTwoHundredContacts(benchmark::State& state) {
    auto source = std::make_shared<Roster>();
    source->live = roster(0);
    auto screen = makeScreen(source);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(screen.rows());
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["ms per read"] = spent.count() / static_cast<double>(state.iterations());
    state.counters["ms per read <="] = 5;
}
BENCHMARK(DeriveTheRowsOfTwoHundredContacts)->Unit(benchmark::kMicrosecond);

/// A presence change reaches every row of an open start view.
void RedrawTheStartViewAfterAPresenceChange(benchmark::State& state) {
    application();
    auto source = std::make_shared<Roster>();
    source->live = roster(0);
    auto screen = makeScreen(source);
    ZVContactsStartView view(screen, new View);
    view.resize(800, 600);
    settle();
    int shift = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        source->live = roster(++shift);
        settle();
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["ms per change"] = spent.count() / static_cast<double>(state.iterations());
    state.counters["ms per change <="] = 50;
}
BENCHMARK(RedrawTheStartViewAfterAPresenceChange)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv
