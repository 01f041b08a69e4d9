#pragma once

/// Links that arrive on the command line, or from a later launch. They stay strings, and out of the log: a fragment
/// is a room's key.

#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <string_view>
#include <vector>

namespace zv {

/// What became of a link that the application was given.
enum class LinkVerdict : char {
    taken = 't',    ///< opened: a session, a join card, the window to front, or a sign-in's answer
    offered = 'o',  ///< waits in the invite bar of the session that goes on, for the performer to switch to it
    notValid = 'n', ///< no invitation link of either kind
    foreign = 'f',  ///< names a server outside the service
    noKey = 'k',    ///< an invitation without its room key; the window asks for the whole link
    notNow = 'q',   ///< the application is quitting
    waiting = 'w',  ///< a whole invitation elsewhere, while the performer waits to be let into a room
    inRoom = 'r',   ///< a whole invitation to another room, while the performer is in a room's session
};

/// The arguments that are links, in their order: those with the application's own scheme, a web address, or the
/// scheme on which a sign-in comes back. The value of `--join` is not among them: `AppSession` opens it.
[[nodiscard]] QStringList launchLinks(const QStringList& arguments);

/// Every link that this launch was given, the value of `--join` first: what a later launch hands to the first.
[[nodiscard]] QStringList handedLinks(const QStringList& arguments);

/// One line for a link that the running application offered or did not take, without the link's key.
[[nodiscard]] QString verdictLine(const QString& link, LinkVerdict verdict);

/// The verdicts of a running instance's answer, one byte for each of `links` links; none when there is not one
/// known verdict for each.
[[nodiscard]] std::optional<std::vector<LinkVerdict>> readVerdicts(std::string_view answer, std::size_t links);

/// What a later launch says of its hand-over to the instance `elder`.
struct HandOff {
    QString said;          ///< lines for standard error, each ending in a line feed
    bool allTaken = false; ///< the elder took or offered every link, or there was none
};
[[nodiscard]] HandOff handOff(pid_t elder, const QStringList& links,
                              const std::optional<std::vector<LinkVerdict>>& verdicts);

} // namespace zv
