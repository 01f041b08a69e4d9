#pragma once

#include "services/placement/bootstrap.h"

#include <QString>

#include <optional>

/// Picks a hub or a relay: an explicit setting first, then a second source, then the list's preferred
/// node, then the fallback. The text is returned as it was given.
namespace zv::BootstrapChoice {

using Text = std::optional<QString>;
using List = std::optional<BootstrapList>;

/// The second source is the "server" item of the invite link. Empty texts are skipped.
[[nodiscard]] QString performerHub(const Text& explicitHub, const Text& invite, const List& list,
                                   const QString& fallback);

/// Here an empty text counts as a choice.
[[nodiscard]] QString hub(const Text& explicitHub, const Text& defaults, const List& list, const QString& fallback);

[[nodiscard]] QString relay(const Text& explicitRelay, const Text& defaults, const List& list, const QString& fallback);

/// Prefers the node named `last` to the list's preferred one.
[[nodiscard]] QString relay(const Text& explicitRelay, const Text& defaults, const List& list, const Text& last,
                            const QString& fallback);

} // namespace zv::BootstrapChoice
