#include "app/process/links.h"

#include "runtime/arguments.h"
#include "runtime/net/service_profile.h"
#include "services/signin/google_sign_in.h"

namespace zv {

QStringList ownLinks(const QStringList& links) {
    // The browser comes back from a Google sign-in on the client's own scheme.
    const auto google = ZVGoogleConfig::fromProfile(*ServiceProfile::current());
    const QString callback = google ? google->scheme.toLower() + ':' : QString();
    QStringList own = links;
    own.removeIf([&](const QString& link) {
        return !link.startsWith("zolvane:", Qt::CaseInsensitive) &&
               (callback.isEmpty() || !link.toLower().startsWith(callback));
    });
    return own;
}

QStringList launchLinks(QStringList arguments) {
    if (optionValue(arguments, "--join")) arguments.removeAt(arguments.indexOf("--join") + 1);
    return ownLinks(arguments);
}

} // namespace zv
