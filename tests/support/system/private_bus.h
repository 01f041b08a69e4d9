#pragma once

#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"
#include "support/system/scoped_variable.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zv::test {

/// A D-Bus daemon that is both the session bus and the system bus of this process and its children
/// for as long as it lives. It starts no service by itself.
class PrivateBus {
public:
    /// A bus that stands `apart` is known only to those who are given its address.
    enum class Use { desktop, apart };

    PrivateBus() : PrivateBus(Use::desktop) {}
    /// With `services`, the bus starts the services of the files there when they are called.
    explicit PrivateBus(Use use, const std::filesystem::path& services = {});

    [[nodiscard]] const std::string& address() const { return address_; }

    [[nodiscard]] bool hasOwner(const std::string& name) const;

    /// Calls a method through `gdbus`, whose text forms the arguments and the answer have. Throws on an error.
    std::string call(const std::string& destination, const std::string& path, const std::string& method,
                     const Command& arguments = {}) const;

private:
    TempFolder folder_{"/tmp"};
    std::string address_;
    ChildProcess daemon_;
    std::optional<ScopedVariable> sessionBus_;
    std::optional<ScopedVariable> systemBus_;
};

} // namespace zv::test
