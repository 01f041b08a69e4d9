#pragma once

#include "runtime/net/net_error.h"
#include "runtime/net/service_profile.h"
#include "support/tls/test_ca.h"

#include <gmock/gmock.h>

namespace zv::test {

inline void trustTestCa() {
    ServiceProfile::install({.caPem = QByteArray::fromStdString(TestCa::shared().pem())});
}

inline auto failsWith(NetError::Code code) {
    return testing::Throws<NetError>(testing::Field(&NetError::code, code));
}

} // namespace zv::test
