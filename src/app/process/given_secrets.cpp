#include "app/process/given_secrets.h"

#include "os/files.h"
#include "runtime/resources.h"
#include "runtime/text.h"

namespace zv {
namespace {

constexpr std::size_t kLongestLine = 4096;

/// The position of the value after `option`, or -1.
qsizetype valueOf(const QStringList& arguments, const QString& option) {
    const qsizetype position = arguments.indexOf(option);
    return position < 0 || position + 1 == arguments.size() ? -1 : position + 1;
}

/// The line trimmed; none when nothing is left.
std::optional<QString> trimmed(const os::SecretLine& read) {
    const QString line = read.line ? fromUtf8(*read.line).trimmed() : QString();
    return line.isEmpty() ? std::nullopt : std::optional(line);
}

} // namespace

std::variant<QStringList, QString> withGivenSecrets(QStringList arguments, int input) {
    if (const qsizetype join = valueOf(arguments, "--join"); join > 0 && arguments[join] == "-") {
        const os::SecretLine read = os::readSecretLine(input, kLongestLine);
        const std::optional<QString> link = trimmed(read);
        if (!link) {
            return "--join - reads the link from standard input, which " +
                   (read.line || read.refusal == "holds no line" ? QString("held none") : fromUtf8(read.refusal));
        }
        arguments[join] = *link;
    }
    if (const qsizetype file = valueOf(arguments, "--relay-token-file"); file > 0) {
        const QString path = arguments[file];
        const os::SecretLine read = os::readSecretLine(toPath(path), kLongestLine);
        const std::optional<QString> token = trimmed(read);
        if (!token) return "--relay-token-file: " + path + ' ' + fromUtf8(read.line ? "holds no token" : read.refusal);
        // An explicit token wins, as the environment's gives way to it.
        if (!arguments.contains("--relay-token")) arguments << "--relay-token" << *token;
    }
    return arguments;
}

} // namespace zv
