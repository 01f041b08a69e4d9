#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace zv {

/// Decides when the lost-device notice shows. Once dismissed, it returns only when another device goes missing.
class ZVDeviceLoss {
public:
    /// A chosen device that is absent, and the one that stands in for it.
    struct Missing {
        QString uid;
        std::optional<QString> usingUID;
    };

    void update(const std::optional<Missing>& out, const std::optional<Missing>& inp);
    void dismiss() { using_.reset(); }

    /// The device in use in place of a missing one, for as long as the notice is to be shown.
    [[nodiscard]] const std::optional<QString>& usingUID() const { return using_; }

    bool operator==(const ZVDeviceLoss&) const = default;

private:
    std::optional<QString> using_;
    QSet<QString> seen_;
};

} // namespace zv
