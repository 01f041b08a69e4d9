#pragma once

/// Whether we may capture sound. A Linux desktop does not ask: access is granted unless the sound server refuses us.

#include <functional>

namespace zv {

enum MicStatus : int {
    kMicUnavailable = -1,
    kMicUndecided = 0,
    kMicRestricted = 1,
    kMicDenied = 2,
    kMicGranted = 3,
};

/// Delivers the user's answer. It may be called on any thread, however late.
using MicAnswer = std::function<void(bool granted)>;

[[nodiscard]] int zv_mic_status();
[[nodiscard]] const char* zv_mic_status_name(int status);

/// Returns a decided status at once. Otherwise asks (`ask` returns 0 when it could) and waits up to `waitSeconds`.
/// When the status stays undecided for `graceSeconds` after an answer, that answer counts and `answered` is set.
int zv_mic_request_x(const std::function<int()>& status, const std::function<int(MicAnswer)>& ask, bool& answered,
                     double waitSeconds, double graceSeconds);

/// The same with the system's own status.
int zv_mic_request2(bool& answered, double waitSeconds);

} // namespace zv
