#pragma once

// Asking whether to hold the peer-to-peer radio down, and showing that it is. The guard decides.

#include "base/language/lang.h"
#include "services/awdl/awdl_policy.h"
#include "ui/kit/design/view.h"

#include <optional>

namespace zv {

namespace ZVAwdlText {

inline constexpr const char* symbol = "antenna.radiowaves.left.and.right.slash";

/// The catalogue's "awdl.<key>".
[[nodiscard]] QString t(const QString& key, ZVLang lang);

} // namespace ZVAwdlText

/// The content of the question's dialog, which its host opens and closes. In that window Escape answers
/// "not now" and Return "always".
class ZVAwdlSheet : public View {
public:
    static constexpr int kWidth = 560;

    ZVAwdlSheet(const Live<ZVLang>& lang, const Live<bool>& needsApproval,
                const std::function<void(ZVAwdlAnswer)>& onAnswer, Action onOpenApproval, QWidget* parent = nullptr);
};

/// The standing choice, which shows as "ask" until one is made.
class ZVAwdlSettingsRow : public View {
public:
    ZVAwdlSettingsRow(const Live<ZVLang>& lang, const Live<std::optional<ZVAwdlChoice>>& choice,
                      std::function<void(ZVAwdlChoice)> set, QWidget* parent = nullptr);
};

/// Ends the status pill while the radio is held down.
class ZVAwdlPillMark : public View {
public:
    ZVAwdlPillMark(const Live<ZVLang>& lang, Live<ZVRGB> tint, QWidget* parent = nullptr);
};

} // namespace zv
