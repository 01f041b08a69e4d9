#include "runtime/observation.h"

#include "runtime/event_loop.h"

#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zv {

class Observer : public std::enable_shared_from_this<Observer> {
public:
    explicit Observer(std::function<void()> body) : body_(std::move(body)) {}
    ~Observer() { forgetSources(); }

    void run();
    void schedule();
    void stop();

    void dependOn(const ChangeSource& source) {
        if (!stopped_ && source.observers_.insert(this).second) sources_.push_back(&source);
    }
    void forget(const ChangeSource& source) { std::erase(sources_, &source); }

    [[nodiscard]] std::uint64_t age() const { return serial_; }

private:
    void forgetSources();

    static inline thread_local std::uint64_t nextSerial = 0;

    std::function<void()> body_;
    std::vector<const ChangeSource*> sources_;
    std::uint64_t serial_ = nextSerial++;
    bool pending_ = false;
    bool stopped_ = false;
};

namespace {

/// Observers that keep changing each other's state must not hang `settle`.
constexpr int kMostSettleRounds = 100;

thread_local Observer* runningObserver = nullptr;
thread_local std::vector<std::weak_ptr<Observer>>* pendingList = nullptr;

/// Lets the thread's list of waiting observers go as the thread ends.
struct PendingListEnd {
    PendingListEnd() = default;
    PendingListEnd(const PendingListEnd&) = delete;
    PendingListEnd& operator=(const PendingListEnd&) = delete;
    ~PendingListEnd() { delete std::exchange(pendingList, nullptr); }
};

/// The observers that wait for this thread's next turn. The exit lets the main thread's list go before it runs the
/// handlers registered with atexit, and the one that ends a session at an exit from inside the event loop still
/// changes what views observe: the list is made again then, and kept until the process ends.
std::vector<std::weak_ptr<Observer>>& pendingObservers() {
    if (!pendingList) {
        thread_local const PendingListEnd end;
        pendingList = new std::vector<std::weak_ptr<Observer>>;
    }
    return *pendingList;
}

class RunningObserverScope {
public:
    explicit RunningObserverScope(Observer* observer) : outer_(std::exchange(runningObserver, observer)) {}
    ~RunningObserverScope() { runningObserver = outer_; }

private:
    Observer* outer_;
};

// Oldest first: a view that replaces its children runs before they would read stale state.
void runPendingObservers() {
    std::vector<std::shared_ptr<Observer>> due;
    for (const auto& weak : std::exchange(pendingObservers(), {})) {
        if (auto observer = weak.lock()) due.push_back(std::move(observer));
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->age() < b->age(); });
    for (const auto& observer : due) observer->run();
}

class OwnedObservation : public QObject {
public:
    using QObject::QObject;
    Observation observation;
};

} // namespace

void Observer::run() {
    pending_ = false;
    if (stopped_) return;
    forgetSources();
    const RunningObserverScope scope(this);
    body_();
}

void Observer::schedule() {
    if (std::exchange(pending_, true)) return;
    std::vector<std::weak_ptr<Observer>>& pending = pendingObservers();
    if (pending.empty()) post(runPendingObservers);
    pending.push_back(weak_from_this());
}

void Observer::stop() {
    stopped_ = true;
    forgetSources();
}

void Observer::forgetSources() {
    for (const ChangeSource* source : sources_) source->observers_.erase(this);
    sources_.clear();
}

ChangeSource::~ChangeSource() {
    for (Observer* observer : observers_) observer->forget(*this);
}

void ChangeSource::noteRead() const {
    if (runningObserver) runningObserver->dependOn(*this);
}

void ChangeSource::notify() {
    for (Observer* observer : observers_) observer->schedule();
}

Observation::Observation(std::function<void()> body) : observer_(std::make_shared<Observer>(std::move(body))) {
    observer_->run();
}

Observation::~Observation() {
    stop();
}

Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        stop();
        observer_ = std::move(other.observer_);
    }
    return *this;
}

void Observation::stop() {
    if (const auto observer = std::exchange(observer_, nullptr)) observer->stop();
}

void observe(QObject* owner, std::function<void()> body) {
    const QPointer<QObject> stillThere(owner);
    Observation observation(std::move(body));
    if (stillThere) (new OwnedObservation(owner))->observation = std::move(observation);
}

void untracked(const std::function<void()>& body) {
    const RunningObserverScope scope(nullptr);
    body();
}

void settle() {
    for (int round = 0; round < kMostSettleRounds && !pendingObservers().empty(); ++round) runPendingObservers();
}

} // namespace zv
