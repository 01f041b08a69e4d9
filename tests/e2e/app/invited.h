#pragma once

#include "runtime/json.h"
#include "standins/studio/studio.h"
#include "support/app/running_application.h"
#include "support/basics/private_home.h"
#include "support/system/private_bus.h"
#include "support/system/private_keyring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zv::test {

inline constexpr std::uint64_t kSecond = 48000;

/// The simulated card loops the headphones into the input, so a producer's voice would be in the take.
[[nodiscard]] standin::StudioOptions quietStudio();

/// Waits for more of the take, and for every gap to be filled; then compares it with what the card played.
[[nodiscard]] testing::AssertionResult recordsExactly(standin::Studio& studio, std::uint64_t moreFrames = kSecond / 2);

/// The probe's lines so far.
[[nodiscard]] std::vector<Json> probeLines(const std::filesystem::path& path);

/// One machine with the whole service, a display and a keyring; the application runs on the simulated card.
class Invited : public testing::Test {
protected:
    /// In namespaces of the test's own, where `more` are named beside the service's hosts.
    [[nodiscard]] bool startService(const std::vector<NamedHost>& more = {});
    void launch(Command arguments = {});
    [[nodiscard]] EnvironmentChanges environment() const;
    /// As the desktop does: a second launch that hands the link to the running one, and ends with `status`: 1 when
    /// the running one refused the link.
    void openFromDesktop(const QString& link, int status = 0);
    /// Joins the studio by its link from the desktop, and has it record once the take reaches it whole.
    void recordFromDesktop(standin::Studio& studio);
    /// Types a room's link into the given field and gives the room a name, as a guest does.
    void joinThroughField(const Wanted& field, const QString& link);
    /// Gives the room the guest's name, once it asks for one.
    void giveName();
    /// Starts the application on the studio's room link, and gives the room a name.
    void joinByArgument(standin::Studio& studio);
    [[nodiscard]] bool probeSays(const std::function<bool(const Json&)>& test) const;

    /// The interface's language, when it is not the one of the environment.
    std::optional<std::string> language;
    /// Given to the application besides the service's profile and the language.
    EnvironmentChanges moreEnvironment;
    PrivateHome home;
    const std::filesystem::path probeLog = home.path() / "probe.log";
    std::optional<standin::StudioService> service;
    std::optional<PrivateBus> bus;
    std::optional<PrivateKeyring> keyring;
    std::optional<PrivateDisplay> display;
    std::optional<RunningApplication> app;
};

} // namespace zv::test
