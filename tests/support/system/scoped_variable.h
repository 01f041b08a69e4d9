#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace zv::test {

/// Sets one environment variable for as long as it lives. Not while other threads read the environment.
class ScopedVariable {
public:
    // NOLINTBEGIN(concurrency-mt-unsafe): its owner sets it while no other thread reads the environment.
    ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* current = std::getenv(name_.c_str())) previous_ = current;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() { previous_ ? ::setenv(name_.c_str(), previous_->c_str(), 1) : ::unsetenv(name_.c_str()); }
    // NOLINTEND(concurrency-mt-unsafe)
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace zv::test
