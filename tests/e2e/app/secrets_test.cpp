// What a session is given in confidence, the room key and the tokens, stays out of every file and log that the
// program writes; only the keyring may hold it.

#include "e2e/app/direct_session.h"
#include "os/files.h"

#include <gmock/gmock.h>

#include <QByteArray>

#include <random>

namespace zv::test {
namespace {

/// A secret as it could be written out: raw, in hex and in both kinds of base64.
std::vector<std::string> formsOf(const std::string& secret) {
    const QByteArray bytes = QByteArray::fromStdString(secret);
    return {secret, bytes.toHex().toStdString(), bytes.toHex().toUpper().toStdString(),
            bytes.toBase64(QByteArray::OmitTrailingEquals).toStdString(),
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString()};
}

/// Fails for each place among its standard error and every file below the home that holds one of the secrets.
void expectNowhere(const std::vector<std::string>& secrets, const RunningApplication& app,
                   const std::filesystem::path& home) {
    std::vector<std::pair<std::string, std::string>> written = {{"its standard error", app.log().toStdString()}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.is_regular_file()) written.emplace_back(entry.path(), os::readFile(entry.path()).value_or(""));
    }
    for (const std::string& secret : secrets) {
        for (const std::string& form : formsOf(secret)) {
            for (const auto& [where, content] : written) {
                EXPECT_EQ(content.find(form), std::string::npos) << where << " holds " << form;
            }
        }
    }
}

TEST_F(DirectSession, NoFileOrLogHoldsTheRoomKeyOrATokenAfterATake) {
    std::string roomKey(32, '\0');
    std::ranges::generate(roomKey, [random = std::minstd_rand(20)]() mutable { return static_cast<char>(random()); });
    const std::string inviteToken = "Zq7tK2mVx9PbR4nLw8Hc";

    start();
    const std::string link = "zolvane://join?invite=" + inviteToken + "&server=hub.zolvane.invalid:9#" +
                             QByteArray::fromStdString(roomKey).toHex().toStdString();
    EXPECT_EQ(runCommand({RunningApplication::builtProgram(), link}).status, 0);
    EXPECT_TRUE(app->waitForLog("links from the desktop: 1"));

    ASSERT_TRUE(recordTake(3));
    ASSERT_TRUE(quitBySignal());

    expectNowhere({roomKey, inviteToken}, *app, home.path());
}

TEST_F(DirectSession, NoFileOrLogHoldsTheRelayTokens) {
    const std::string onCommandLine = "rT4vQ8mZk2Lw9xHc6PbN";
    const std::string inEnvironment = "eN3pW7yKq5Xz1MvB8RdT";
    display.emplace();
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    app.emplace(*display, Command{"--sim-card", "--connect", producer->address(), "--relay-token", onCommandLine},
                EnvironmentChanges{{"ZOLVANE_RELAY_TOKEN", inEnvironment}});
    ASSERT_TRUE(app->waitFor("Connecting…"));
    ASSERT_TRUE(quitBySignal());
    expectNowhere({onCommandLine, inEnvironment}, *app, home.path());
}

} // namespace
} // namespace zv::test
