#pragma once

#include "runtime/net/http_session.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zv {

struct BootstrapList;

/// Which of the service's hosts sit on Russian networks, where TLS 1.3 is interfered with, and so which
/// HTTP session each host gets. The set belongs to the process and only grows. Any thread.
///
/// A host may be written in any way: as a URL, with a port, in any case. The empty text is no host.
namespace ZVNet {

/// The bare host in lower case, without dots at its ends.
[[nodiscard]] QString norm(const QString& host);

[[nodiscard]] bool isRU(const QString& host);
/// Whether the engine must run its link to this relay in the restricted-region mode.
[[nodiscard]] bool engineRU(const QString& relay);

void markRU(const QStringList& hosts);
/// Marks the list's nodes in Russia, and the pipes of its hubs abroad.
void learn(const BootstrapList& list);

/// Caps TLS at 1.2 for a host of the set, and changes nothing else.
void configure(HttpSession& session, const QString& host);
[[nodiscard]] HttpSession configuration(const QString& host, HttpSession base);

[[nodiscard]] HttpSession session(const QString& host);
[[nodiscard]] HttpSession session(const QUrl& url);

} // namespace ZVNet
} // namespace zv
