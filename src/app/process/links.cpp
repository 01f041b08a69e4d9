#include "app/process/links.h"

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

QString refusalLine(const QString& link, LinkVerdict verdict) {
    // The host alone: the rest of a link holds its invitation's token and its key.
    const std::optional<QString> host = HubInviteLink::target(link);
    const QString which = host ? "the link to " + *host : QString("a link");
    switch (verdict) {
    case LinkVerdict::taken: return {};
    case LinkVerdict::notValid: return "ZOLVANE did not take " + which + ": it is not an invitation link";
    case LinkVerdict::foreign: return "ZOLVANE refused " + which + ": it leads to a server that is not ZOLVANE's";
    case LinkVerdict::noKey:
        return "ZOLVANE did not take " + which +
               ": it lacks its key (the part after \"#\"); the window asks for the whole link";
    case LinkVerdict::notNow: return "ZOLVANE is quitting and took no link: open it again once it has ended";
    }
    return {};
}

} // namespace zv
