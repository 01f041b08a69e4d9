#include "os/audio/daemon_connection.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace zv::os::pipewire {
namespace {

constexpr std::int64_t kAnswerLimitNanoseconds = 5 * SPA_NSEC_PER_SEC;

pw_context* makeContext(pw_loop* loop, DaemonConnection::Use use) {
    // Only with client-rt.conf does the thread that runs a node get real-time priority.
    const char* configuration = use == DaemonConnection::Use::streaming ? "client-rt.conf" : "client.conf";
    return pw_context_new(loop,
                          pw_properties_new(PW_KEY_CONFIG_NAME, configuration, PW_KEY_APP_NAME, "ZOLVANE", nullptr), 0);
}

/// The library's registry of loaded plug-ins has no lock of its own.
std::mutex contextLifetimeMutex;

} // namespace

DaemonConnection::DaemonConnection(Use use, std::function<void()> onSettled) : onSettled_(std::move(onSettled)) {
    static std::once_flag libraryStarted;
    std::call_once(libraryStarted, [] { pw_init(nullptr, nullptr); });

    const std::lock_guard lifetime(contextLifetimeMutex);
    thread_ = pw_thread_loop_new("zv.pipewire", nullptr);
    if (!thread_) return;
    context_ = makeContext(loop(), use);
    if (context_ && pw_thread_loop_start(thread_) < 0) pw_context_destroy(std::exchange(context_, nullptr));
}

DaemonConnection::~DaemonConnection() {
    if (!thread_) return;
    pw_thread_loop_stop(thread_);
    disconnect();
    const std::lock_guard lifetime(contextLifetimeMutex);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(thread_);
}

void DaemonConnection::lock() {
    if (thread_) pw_thread_loop_lock(thread_);
}

void DaemonConnection::unlock() {
    if (thread_) pw_thread_loop_unlock(thread_);
}

int DaemonConnection::connect() {
    static constexpr pw_core_events kEvents{
        .version = PW_VERSION_CORE_EVENTS,
        .info =
            [](void* self, const pw_core_info* info) {
                merge(static_cast<DaemonConnection*>(self)->model_.daemon, info->props);
            },
        .done =
            [](void* data, ObjectId id, int sequence) {
                auto* self = static_cast<DaemonConnection*>(data);
                if (id == PW_ID_CORE && sequence == self->awaitedRoundTrip_) self->settle();
            },
        .error =
            [](void* self, ObjectId id, int, int result, const char*) {
                const bool isHangUp = result == -EPIPE || result == -ECONNRESET;
                if (id == PW_ID_CORE && isHangUp) static_cast<DaemonConnection*>(self)->onDaemonLost();
            },
    };
    if (!context_) return ELIBACC;
    if (connected()) return 0;
    disconnect();
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) return errno != 0 ? errno : EHOSTDOWN;

    pw_core_add_listener(core_, &coreListener_, &kEvents, this);
    mirror_.emplace(core_, model_, [this] { requestRoundTrip(); });
    requestRoundTrip();
    return 0;
}

void DaemonConnection::disconnect() {
    if (!core_) return;
    mirror_.reset();
    spa_hook_remove(&coreListener_);
    pw_core_disconnect(std::exchange(core_, nullptr));
    model_ = {};
    lost_ = false;
}

int DaemonConnection::catchUp() {
    if (!connected()) return EPIPE;
    requestRoundTrip();
    timespec deadline{};
    pw_thread_loop_get_time(thread_, &deadline, kAnswerLimitNanoseconds);
    while (awaitedRoundTrip_) {
        if (pw_thread_loop_timed_wait_full(thread_, &deadline) != 0) return ETIMEDOUT;
    }
    return connected() ? 0 : EPIPE;
}

// Each change asks anew, so only the answer to the latest request finds the model complete.
void DaemonConnection::requestRoundTrip() {
    awaitedRoundTrip_ = pw_core_sync(core_, PW_ID_CORE, 0);
}

void DaemonConnection::settle() {
    awaitedRoundTrip_.reset();
    onSettled_();
    pw_thread_loop_signal(thread_, false);
}

// The core cannot be destroyed from inside its own event; the next `connect` does that.
void DaemonConnection::onDaemonLost() {
    lost_ = true;
    mirror_.reset();
    model_ = {};
    settle();
}

} // namespace zv::os::pipewire
