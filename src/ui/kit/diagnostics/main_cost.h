#pragma once

#include <functional>
#include <vector>

/// Measures how much work the main thread does. Each call blocks for the measured time while the
/// event loop keeps serving the interface. All figures are seconds.
namespace zv::ZVMainCost {

/// One busy turn of the event loop.
struct Slice {
    double start;
    double end;
    double cpu;
};

struct Action {
    double first; ///< From the action's start to the end of the first busy turn after it.
    double worst; ///< The largest single piece of work.
    double total;
};

/// A turn that takes more than this is noticeable work.
inline constexpr double kBusyTurn = 0.001;

/// What `reference` gives on the machine that the budgets were set on.
inline constexpr double referenceNominal = 0.11;

/// The real monotonic time; measurements never follow an injected clock.
double now();

/// CPU time of the calling thread.
double cpu();

/// Runs the event loop for `duration` and returns the turns that took more CPU than `busy`.
std::vector<Slice> pump(double duration, double busy);

/// All the CPU that the main thread uses during `duration`.
double spent(double duration);

/// The cost of `body` and of what it sets off within `window`.
Action action(double window, const std::function<void()>& body);

/// The median cost of showing a fixed view; 0 without rounds.
double reference(int rounds);

/// By how much to stretch a budget on a slower machine; never below 1.
double scale(double measured, double nominal);

} // namespace zv::ZVMainCost
