#include "os/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::os {
namespace {

/// What each argument reads as once the secrets have been hidden.
std::vector<std::string> hidden(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (std::string& argument : arguments) argv.push_back(argument.data());
    hideSecretArguments(static_cast<int>(argv.size()), argv.data(), {"--relay-token"});
    std::vector<std::string> shown;
    shown.reserve(argv.size());
    for (const char* argument : argv) shown.emplace_back(argument);
    return shown;
}

TEST(OsArguments, LinksKeepOnlySchemeAndHostAndSecretOptionsLoseTheirValue) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"app", "zolvane://join?invite=abcdefgh&server=h#00ff", "--join", "ZOLVANE://join#00ff"},
         {"app", "zolvane://join", "--join", "ZOLVANE://join"}},
        {{"app", "https://hub.test:8443/j/abcdefgh#00ff", "com.apps.1:/oauth2redirect?code=c", "a://h?x"},
         {"app", "https://hub.test:8443", "com.apps.1:", "a://h"}},
        {{"app", "--relay-token", "secret", "--log", "/tmp/a#b?c", "--relay-token"},
         {"app", "--relay-token", "", "--log", "/tmp/a#b?c", "--relay-token"}},
        // The program's own name is never a value, and a link that is an option's value is still cut.
        {{"--relay-token", "zolvane://join#00ff"}, {"--relay-token", "zolvane://join"}},
        {{"app", "1:2#3", ":a#b", "a b:c#d"}, {"app", "1:2#3", ":a#b", "a b:c#d"}},
    };
    for (const auto& [given, shown] : cases) EXPECT_EQ(hidden(given), shown) << given[1];
}

} // namespace
} // namespace zv::os
