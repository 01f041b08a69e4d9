#pragma once

#include "services/account/account_session.h"
#include "services/account/api_route.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

/// The account's addresses, which follow from the service profile, and the wiring of its session.
namespace zv::ZVAccountConfig {

/// The keyring service of the account's items; other parts derive their own from it.
[[nodiscard]] QString keychainService(ZVAppKind app);

[[nodiscard]] QUrl baseURL();
[[nodiscard]] QUrl ruBaseURL();
[[nodiscard]] QUrl backupBaseURL();
[[nodiscard]] std::vector<ZVApiEndpoint> endpoints();
[[nodiscard]] std::vector<QUrl> regionURLs();

/// The route that all clients of the service share, for as long as one of them holds it. Main thread only.
[[nodiscard]] std::shared_ptr<ZVApiRoute> route();

[[nodiscard]] QString defaultRoomHost();
[[nodiscard]] QStringList builtinRoomHosts();
/// The hosts on which room links and invites are accepted: the built-in one, then the listed ones. Any thread.
[[nodiscard]] QStringList roomHosts();
/// Replaces the listed hosts, with those of a verified node list. What is not a plain host name is dropped.
void trustListedRoomHosts(const QStringList& hosts);

/// Without a store, the keyring is used. Another base URL, or a session, gets a one-endpoint route of its own.
[[nodiscard]] std::unique_ptr<ZVAccountSession> makeSession(ZVAppKind app, const QUrl& baseURL,
                                                            std::optional<HttpSession> urlSession,
                                                            std::shared_ptr<ZVSecureStore> store, const LogLine& log);

} // namespace zv::ZVAccountConfig
