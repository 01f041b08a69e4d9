#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zv::test {

/// A server certificate with its private key, as PEM text and as files.
struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;
    std::filesystem::path certificateFile;
    std::filesystem::path keyFile;
};

/// A certificate authority that exists for one test run. Its key never leaves memory, and its files
/// go with it. Uses no Qt, so the engine's tests can use it too.
class TestCa {
public:
    enum class Validity { current, expired };

    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    /// The authority that the tests of this process trust. Make a second one to play a stranger.
    static const TestCa& shared();

    /// The authority's own certificate: the trust anchor to hand to a client.
    [[nodiscard]] const std::string& pem() const { return root_.certificatePem; }
    [[nodiscard]] const std::filesystem::path& file() const { return root_.certificateFile; }

    /// Issues a server certificate for host names ("*.example.test" too) and IP addresses. Any thread.
    [[nodiscard]] TestCertificate issue(const std::vector<std::string>& names,
                                        Validity validity = Validity::current) const;

private:
    std::filesystem::path folder_;
    TestCertificate root_;
};

} // namespace zv::test
