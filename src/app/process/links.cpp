#include "app/process/links.h"

#include "runtime/arguments.h"

namespace zv {

QStringList ownLinks(const QStringList& links) {
    QStringList own = links;
    own.removeIf([](const QString& link) { return !link.startsWith("zolvane:"); });
    return own;
}

QStringList launchLinks(QStringList arguments) {
    if (optionValue(arguments, "--join")) arguments.removeAt(arguments.indexOf("--join") + 1);
    return ownLinks(arguments);
}

} // namespace zv
