#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <set>

namespace zv {

/// The names under which the service is known to hold blobs of one account. Every change is written at once;
/// a write that fails is made good by the next.
class ProfileBlobIndex {
public:
    explicit ProfileBlobIndex(std::filesystem::path url);

    [[nodiscard]] const std::set<QString>& known() const { return known_; }

    /// Forgets another account's names, so that nothing is ever deleted on their strength.
    void bind(const QString& account);
    void add(const QString& name);
    void remove(const QString& name);

private:
    void save() const;

    std::filesystem::path url_;
    std::optional<QString> knownAccount_;
    std::set<QString> known_;
};

} // namespace zv
