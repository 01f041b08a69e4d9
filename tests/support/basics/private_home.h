#pragma once

#include "support/basics/temp_folder.h"

#include <map>
#include <optional>
#include <string>

namespace zv::test {

/// Points HOME, the XDG folders and TMPDIR at a new folder, and hides the user's display, buses and audio
/// server, for as long as it lives. Every test executable starts inside one; a test that wants a second,
/// clean profile makes another. Not for use while other threads read the environment.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();

    [[nodiscard]] const std::filesystem::path& path() const { return folder_.path(); }

private:
    void set(const char* name, const std::optional<std::string>& value);
    void setToNewFolder(const char* name, const char* folder);

    TempFolder folder_;
    std::map<std::string, std::optional<std::string>> previous_;
};

} // namespace zv::test
