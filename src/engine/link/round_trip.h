#pragma once

#include <cmath>

namespace zv {

/// The smoothed round-trip time and its variation, in milliseconds (RFC 6298).
struct RoundTrip {
    double srtt = 100;
    double rttvar = 50;
    bool measured = false;

    void add(double sampleMs) {
        rttvar = measured ? 0.75 * rttvar + 0.25 * std::abs(srtt - sampleMs) : sampleMs / 2;
        srtt = measured ? 0.875 * srtt + 0.125 * sampleMs : sampleMs;
        measured = true;
    }
};

} // namespace zv
