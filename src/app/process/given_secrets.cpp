#include "app/process/given_secrets.h"

#include "os/file_descriptor.h"
#include "runtime/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

namespace zv {
namespace {

constexpr std::size_t kLongestLine = 4096;

/// The first line, trimmed; none when there is none.
std::optional<QString> firstLine(int descriptor) {
    std::string read;
    std::array<char, 512> chunk{};
    while (read.size() < kLongestLine && read.find('\n') == std::string::npos) {
        const ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        read.append(chunk.data(), static_cast<std::size_t>(count));
    }
    const QString line = fromUtf8(read.substr(0, read.find('\n'))).trimmed();
    return line.isEmpty() ? std::nullopt : std::optional(line);
}

/// The position of the value after `option`, or -1.
qsizetype valueOf(const QStringList& arguments, const QString& option) {
    const qsizetype position = arguments.indexOf(option);
    return position < 0 || position + 1 == arguments.size() ? -1 : position + 1;
}

} // namespace

std::variant<QStringList, QString> withGivenSecrets(QStringList arguments, int input) {
    if (const qsizetype join = valueOf(arguments, "--join"); join > 0 && arguments[join] == "-") {
        const std::optional<QString> link = firstLine(input);
        if (!link) return QString("--join - reads the link from standard input, which held none");
        arguments[join] = *link;
    }
    if (const qsizetype file = valueOf(arguments, "--relay-token-file"); file > 0) {
        const QString path = arguments[file];
        const os::FileDescriptor opened(::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC));
        const std::optional<QString> token = opened ? firstLine(opened.get()) : std::nullopt;
        if (!token) return "--relay-token-file: " + path + (opened ? " holds no token" : " cannot be read");
        // An explicit token wins, as the environment's gives way to it.
        if (!arguments.contains("--relay-token")) arguments << "--relay-token" << *token;
    }
    return arguments;
}

} // namespace zv
