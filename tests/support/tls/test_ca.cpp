#include "support/tls/test_ca.h"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace zv::test {
namespace {

constexpr std::time_t kDaySeconds = 86400;

using Key = std::unique_ptr<gnutls_x509_privkey_int, decltype(&gnutls_x509_privkey_deinit)>;
using Certificate = std::unique_ptr<gnutls_x509_crt_int, decltype(&gnutls_x509_crt_deinit)>;

void check(int result) {
    if (result < 0) throw std::runtime_error(std::string("test CA: ") + gnutls_strerror(result));
}

Key emptyKey() {
    gnutls_x509_privkey_t key = nullptr;
    check(gnutls_x509_privkey_init(&key));
    return {key, gnutls_x509_privkey_deinit};
}

Certificate emptyCertificate() {
    gnutls_x509_crt_t certificate = nullptr;
    check(gnutls_x509_crt_init(&certificate));
    return {certificate, gnutls_x509_crt_deinit};
}

Key generateKey() {
    Key key = emptyKey();
    check(
        gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0));
    return key;
}

Certificate unsignedCertificate(const Key& key, const std::string& commonName, TestCa::Validity validity) {
    Certificate certificate = emptyCertificate();
    std::array<unsigned char, 16> serial{};
    check(gnutls_rnd(GNUTLS_RND_NONCE, serial.data(), serial.size()));
    serial[0] = 1; // positive, and without a leading zero
    const std::time_t now = std::time(nullptr);
    const std::time_t expires = validity == TestCa::Validity::current ? now + 30 * kDaySeconds : now - kDaySeconds;
    check(gnutls_x509_crt_set_version(certificate.get(), 3));
    check(gnutls_x509_crt_set_serial(certificate.get(), serial.data(), serial.size()));
    check(gnutls_x509_crt_set_activation_time(certificate.get(), now - 2 * kDaySeconds));
    check(gnutls_x509_crt_set_expiration_time(certificate.get(), expires));
    check(gnutls_x509_crt_set_dn_by_oid(certificate.get(), GNUTLS_OID_X520_COMMON_NAME, 0, commonName.data(),
                                        static_cast<unsigned>(commonName.size())));
    check(gnutls_x509_crt_set_key(certificate.get(), key.get()));
    return certificate;
}

void addName(const Certificate& certificate, const std::string& name) {
    const auto add = [&](gnutls_x509_subject_alt_name_t type, const void* data, std::size_t size) {
        check(gnutls_x509_crt_set_subject_alt_name(certificate.get(), type, data, static_cast<unsigned>(size),
                                                   GNUTLS_FSAN_APPEND));
    };
    in6_addr address{};
    if (inet_pton(AF_INET, name.c_str(), &address) == 1) {
        add(GNUTLS_SAN_IPADDRESS, &address, sizeof(in_addr));
    } else if (inet_pton(AF_INET6, name.c_str(), &address) == 1) {
        add(GNUTLS_SAN_IPADDRESS, &address, sizeof(in6_addr));
    } else {
        add(GNUTLS_SAN_DNSNAME, name.data(), name.size());
    }
}

std::string takeText(gnutls_datum_t datum) {
    std::string text(reinterpret_cast<const char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return text;
}

gnutls_datum_t datumOf(const std::string& text) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), static_cast<unsigned>(text.size())};
}

TestCertificate exported(const Certificate& certificate, const Key& key) {
    TestCertificate result;
    gnutls_datum_t datum{};
    check(gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_PEM, &datum));
    result.certificatePem = takeText(datum);
    check(gnutls_x509_privkey_export2(key.get(), GNUTLS_X509_FMT_PEM, &datum));
    result.keyPem = takeText(datum);
    return result;
}

std::filesystem::path written(std::filesystem::path file, const std::string& text) {
    if (!(std::ofstream(file) << text << std::flush)) throw std::runtime_error("cannot write " + file.string());
    return file;
}

/// Not in TMPDIR: the shared authority outlives the private home that a test may have set it to.
std::filesystem::path makePrivateFolder() {
    std::string name = "/tmp/test-ca-XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot create " + name);
    return name;
}

} // namespace

TestCa::TestCa() : folder_(makePrivateFolder()) {
    const Key key = generateKey();
    const Certificate certificate = unsignedCertificate(key, folder_.filename(), Validity::current);
    check(gnutls_x509_crt_set_basic_constraints(certificate.get(), 1, -1));
    check(gnutls_x509_crt_set_key_usage(certificate.get(), GNUTLS_KEY_KEY_CERT_SIGN));
    check(gnutls_x509_crt_sign2(certificate.get(), certificate.get(), key.get(), GNUTLS_DIG_SHA256, 0));
    root_ = exported(certificate, key);
    root_.certificateFile = written(folder_ / "ca.pem", root_.certificatePem);
}

TestCa::~TestCa() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

const TestCa& TestCa::shared() {
    static const TestCa authority;
    return authority;
}

TestCertificate TestCa::issue(const std::vector<std::string>& names, Validity validity) const {
    const Certificate issuer = emptyCertificate();
    const Key issuerKey = emptyKey();
    const gnutls_datum_t issuerPem = datumOf(root_.certificatePem);
    const gnutls_datum_t issuerKeyPem = datumOf(root_.keyPem);
    check(gnutls_x509_crt_import(issuer.get(), &issuerPem, GNUTLS_X509_FMT_PEM));
    check(gnutls_x509_privkey_import(issuerKey.get(), &issuerKeyPem, GNUTLS_X509_FMT_PEM));

    const Key key = generateKey();
    const Certificate certificate = unsignedCertificate(key, names.at(0), validity);
    for (const auto& name : names) addName(certificate, name);
    check(gnutls_x509_crt_set_basic_constraints(certificate.get(), 0, -1));
    check(gnutls_x509_crt_set_key_usage(certificate.get(), GNUTLS_KEY_DIGITAL_SIGNATURE));
    check(gnutls_x509_crt_set_key_purpose_oid(certificate.get(), GNUTLS_KP_TLS_WWW_SERVER, 0));
    check(gnutls_x509_crt_sign2(certificate.get(), issuer.get(), issuerKey.get(), GNUTLS_DIG_SHA256, 0));

    static std::atomic<int> issued = 0;
    const std::string stem = "server-" + std::to_string(++issued);
    TestCertificate result = exported(certificate, key);
    result.certificateFile = written(folder_ / (stem + ".pem"), result.certificatePem);
    result.keyFile = written(folder_ / (stem + ".key"), result.keyPem);
    return result;
}

} // namespace zv::test
