#include "runtime/net/service_profile.h"

#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/scoped_variable.h"
#include "support/tls/test_ca.h"

#include <gmock/gmock.h>

#include <fstream>

namespace zv {
namespace {

TEST(ServiceProfile, WhatIsLeftOutFollowsFromWhatIsGiven) {
    const test::TempFolder folder;
    std::ofstream(folder / "p.json")
        << R"({"domain": "music.test", "api_host": "a.other.test", "room_host": "fra.music.test"})";
    const test::ScopedVariable variable("ZOLVANE_SERVICE_PROFILE", folder / "p.json");
    const ServiceProfile profile = ServiceProfile::loadConfigured();
    EXPECT_EQ(profile.nodeListEndpoints,
              QStringList({"https://a.other.test/v1/bootstrap", "https://api2.music.test/v1/bootstrap"}));
    EXPECT_EQ(profile.fallbackRelay, "fra.music.test:443");
    EXPECT_TRUE(profile.nodeListKeys.isEmpty());
}

TEST(ServiceProfile, TakesTheAuthorityFromTheFileThatItNamesBesideIt) {
    const test::TempFolder folder;
    std::ofstream(folder / "ca.pem") << test::TestCa::shared().pem();
    std::ofstream(folder / "p.json") << R"({"ca_file": "ca.pem"})";
    const ServiceProfile profile = ServiceProfile::load(folder / "p.json");
    EXPECT_EQ(profile.caFile.toStdString(), (folder / "ca.pem").string());
    EXPECT_EQ(profile.caPem.toStdString(), test::TestCa::shared().pem());
}

TEST(ServiceProfile, ABadFileIsAnErrorThatSaysWhy) {
    const test::TempFolder folder;
    const auto failsSaying = [](const char* text) {
        return testing::ThrowsMessage<ServiceProfile::Error>(testing::HasSubstr(text));
    };
    const auto load = [&] { return ServiceProfile::load(folder / "p.json"); };
    EXPECT_THAT(load, failsSaying("p.json: No such file"));

    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"domian": "a.test"})", "unknown member \"domian\""},
        {R"({"api_host": "https://a.test"})", "\"api_host\" must be a lower-case host name"},
        {R"({"update_feed": "http://a.test/feed"})", "must be an https URL"},
        {R"({"node_list_keys": ["AAAA"]})", "32 bytes in base64"},
        {R"({"ca_file": "p.json"})", "no certificate can be read"},
    };
    for (const auto& [document, complaint] : cases) {
        std::ofstream(folder / "p.json") << document;
        EXPECT_THAT(load, failsSaying(complaint));
    }
}

} // namespace
} // namespace zv
