#include "runtime/net/net_error.h"

#include "os/network.h"

#include <string>

namespace zv {
namespace {

std::string describe(NetError::Code code) {
    using enum NetError::Code;
    switch (code) {
    case noNetwork: return "This computer is not connected to a network";
    case hostNotFound: return "The server's name was not found";
    case cannotConnect: return "Could not connect to the server";
    case connectionLost: return "The connection was lost";
    case timedOut: return "The request timed out";
    case tlsFailed: return "A secure connection could not be made";
    case badRequest: return "The request cannot be sent";
    case badResponse: return "The server's answer makes no sense";
    case tooLarge: return "The server's answer is too large";
    case cannotWriteFile: return "The download could not be saved";
    }
    return {};
}

} // namespace

NetError::NetError(Code code, const QString& detail)
    : std::runtime_error(describe(code) + (detail.isEmpty() ? "" : ": " + detail.toStdString())), code(code) {}

NetError NetError::unreachable(Code code) {
    return NetError(os::currentNetworkPath().usable ? code : Code::noNetwork);
}

} // namespace zv
