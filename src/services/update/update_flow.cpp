#include "services/update/update_flow.h"

#include "runtime/listeners.h"

namespace zv {

UpdateFlow::UpdateFlow(std::function<bool()> busy, std::function<bool()> autoInstall, Schedule schedule)
    : busy_(std::move(busy)), autoInstall_(std::move(autoInstall)), schedule_(std::move(schedule)) {}

void UpdateFlow::installNow() {
    if (!busy_()) callOnce(ready_, UpdateChoice::install);
}

bool UpdateFlow::prepareToQuit(bool busyNow, Action done) {
    if (!busyNow) return false;
    if (!isReady() && !extracting_) {
        callOnce(cancelDownload_);
        return false;
    }
    quitDone_ = std::move(done);
    if (isReady()) {
        giveUp();
        letQuitGoOnAfter(cancelTimeout);
    } else {
        cancelWhenReady_ = true;
        letQuitGoOnAfter(extractTimeout);
    }
    return true;
}

bool UpdateFlow::takeDeferredCheck() {
    if (!deferred_ || busy_()) return false;
    deferred_ = false;
    return true;
}

void UpdateFlow::tick() {
    if (!cancelDownload_ || !busy_()) return;
    deferCheck();
    callOnce(cancelDownload_);
}

UpdateChoice UpdateFlow::found(bool informationOnly, bool alreadyInstalling) {
    if (informationOnly || alreadyInstalling || !autoInstall_()) return UpdateChoice::dismiss;
    if (!busy_()) return UpdateChoice::install;
    deferCheck();
    return UpdateChoice::dismiss;
}

void UpdateFlow::downloadStarted(Action cancel) {
    cancelDownload_ = std::move(cancel);
    tick();
}

void UpdateFlow::extractionStarted() {
    cancelDownload_ = nullptr;
    extracting_ = true;
}

void UpdateFlow::readyToInstall(UpdateReply reply) {
    extracting_ = false;
    cancelDownload_ = nullptr;
    ready_ = std::move(reply);
    if (cancelWhenReady_) giveUp();
}

void UpdateFlow::cycleFinished() {
    cancelDownload_ = nullptr;
    ready_ = nullptr;
    extracting_ = false;
    if (quitDone_) letQuitGoOnAfter(flushDelay);
}

void UpdateFlow::giveUp() {
    cancelWhenReady_ = false;
    deferCheck();
    callOnce(ready_, UpdateChoice::skip);
}

void UpdateFlow::letQuitGoOnAfter(double seconds) {
    schedule_(seconds, lifetime_.guard([this] { callOnce(quitDone_); }));
}

} // namespace zv
