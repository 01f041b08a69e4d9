#pragma once

#include <QString>

#include <stdexcept>

namespace zv {

/// A request or a socket failed in transport. An answer with a bad status is not one of these.
struct NetError : std::runtime_error {
    /// Log lines show the numbers, so they stay as they are.
    enum class Code {
        noNetwork = 1, ///< This computer has no way out at all; another server would fare no better.
        hostNotFound = 2,
        cannotConnect = 3,
        connectionLost = 4,
        timedOut = 5,
        tlsFailed = 6,
        badRequest = 7,
        badResponse = 8,
        tooLarge = 9,
        cannotWriteFile = 10,
    };

    /// `detail` is for people, and never holds a URL: those carry keys.
    explicit NetError(Code code, const QString& detail = {});

    /// For a name or an address that could not be reached: `noNetwork` if that is the reason, else `code`.
    [[nodiscard]] static NetError unreachable(Code code);

    Code code;
};

} // namespace zv
