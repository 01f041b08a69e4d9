#include "runtime/resources.h"

#include "os/folders.h"
#include "runtime/text.h"

namespace zv {
namespace {

QString sharedFile(const char* folder, const QString& relative) {
    // Read once: an update may replace the program's file while it runs.
    static const std::filesystem::path share = os::executablePath().parent_path().parent_path() / "share";
    return fromPath(share / folder / toPath(relative));
}

} // namespace

QString resourcePath(const QString& relative) {
    return sharedFile("zolvane", relative);
}

QString generatedResourcePath(const QString& relative) {
    return sharedFile("zolvane-generated", relative);
}

std::filesystem::path toPath(const QString& path) {
    return path.toStdString();
}

QString fromPath(const std::filesystem::path& path) {
    return fromUtf8(path.native());
}

} // namespace zv
