#include "app/process/links.h"

#include "os/log_text.h"
#include "runtime/arguments.h"
#include "runtime/net/service_profile.h"
#include "runtime/text.h"
#include "services/signin/google_sign_in.h"
#include "session/invite/hub_invite_link.h"

#include <algorithm>

namespace zv {
namespace {

constexpr const char* kJoin = "--join";

bool isLink(const QString& argument) {
    // The browser comes back from a Google sign-in on the client's own scheme.
    const auto google = ZVGoogleConfig::fromProfile(*ServiceProfile::current());
    QStringList schemes = {"zolvane:", "https:", "http:"};
    if (google) schemes << google->scheme.toLower() + ':';
    return std::ranges::any_of(schemes,
                               [&](const QString& scheme) { return argument.startsWith(scheme, Qt::CaseInsensitive); });
}

} // namespace

QStringList launchLinks(const QStringList& arguments) {
    QStringList links;
    const qsizetype join = optionValue(arguments, kJoin) ? arguments.indexOf(kJoin) + 1 : -1;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (index != join && isLink(arguments[index])) links << arguments[index];
    }
    return links;
}

QStringList handedLinks(const QStringList& arguments) {
    QStringList links = launchLinks(arguments);
    if (const auto join = optionValue(arguments, kJoin)) links.prepend(*join);
    return links;
}

QString verdictLine(const QString& link, LinkVerdict verdict) {
    // The host alone: the rest of a link holds its invitation's token and its key. A refused server is said as the
    // link names it, since what a parser makes of it may be one of ours; escaped, since it reaches a terminal.
    const std::optional<QString> host =
        verdict == LinkVerdict::foreign ? HubInviteLink::server(link) : HubInviteLink::target(link);
    const QString which =
        host && !host->isEmpty() ? "the link to " + fromUtf8(os::loggable(host->toStdString())) : QString("a link");
    switch (verdict) {
    case LinkVerdict::taken: return {};
    case LinkVerdict::offered:
        return "ZOLVANE offered " + which +
               " in its window: a session goes on there; to go to the new one instead, press Switch in the bar";
    case LinkVerdict::notValid: return "ZOLVANE did not take " + which + ": it is not an invitation link";
    case LinkVerdict::foreign: return "ZOLVANE refused " + which + ": it leads to a server that is not ZOLVANE's";
    case LinkVerdict::noKey:
        return "ZOLVANE did not take " + which +
               ": it lacks its key (the part after \"#\"); the window asks for the whole link";
    case LinkVerdict::notNow: return "ZOLVANE is quitting and took no link: open it again once it has ended";
    case LinkVerdict::waiting:
        return "ZOLVANE did not open " + which +
               ": it waits to be let into a room; to go there instead, cancel the wait and open the link again";
    case LinkVerdict::inRoom:
        return "ZOLVANE did not open " + which +
               ": it is in a room's session; to go there instead, leave the session and open the link again";
    }
    return {};
}

std::optional<std::vector<LinkVerdict>> readVerdicts(std::string_view answer, std::size_t links) {
    if (answer.size() != links) return std::nullopt;
    std::vector<LinkVerdict> verdicts;
    for (const char byte : answer) {
        const auto verdict = static_cast<LinkVerdict>(byte);
        switch (verdict) {
        case LinkVerdict::taken:
        case LinkVerdict::offered:
        case LinkVerdict::notValid:
        case LinkVerdict::foreign:
        case LinkVerdict::noKey:
        case LinkVerdict::notNow:
        case LinkVerdict::waiting:
        case LinkVerdict::inRoom: verdicts.push_back(verdict); continue;
        }
        return std::nullopt;
    }
    return verdicts;
}

HandOff handOff(pid_t elder, const QStringList& links, const std::optional<std::vector<LinkVerdict>>& verdicts) {
    const QString running = QString("ZOLVANE is already running (pid %1): ").arg(elder);
    if (verdicts && !verdicts->empty() && verdicts->front() == LinkVerdict::notNow) {
        return {.said = running + verdictLine(links.front(), LinkVerdict::notNow) + '\n', .allTaken = false};
    }
    HandOff report{.said = running + "brought it to front, not starting a second instance\n", .allTaken = true};
    if (links.isEmpty()) return report;
    // An instance that did not answer in time, or an earlier version, may have dropped them: never in silence.
    if (!verdicts) {
        report.said += "ZOLVANE did not say what became of the link: if nothing opened, paste it into its window\n";
        report.allTaken = false;
        return report;
    }
    for (qsizetype index = 0; index < links.size(); ++index) {
        const LinkVerdict verdict = (*verdicts)[static_cast<std::size_t>(index)];
        if (verdict == LinkVerdict::taken) continue;
        report.said += verdictLine(links[index], verdict) + '\n';
        if (verdict != LinkVerdict::offered) report.allTaken = false;
    }
    return report;
}

} // namespace zv
