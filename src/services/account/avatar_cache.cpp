#include "services/account/avatar_cache.h"

#include "os/files.h"
#include "os/folders.h"
#include "runtime/text.h"
#include "services/account/account_config.h"

namespace zv {
namespace {

constexpr std::size_t kMaxIdScalars = 64;
/// Far more than a profile picture takes.
constexpr std::size_t kMaxPictureBytes = 16 << 20;

/// The id comes from the service, so nothing of it that means something in a path is kept.
std::string fileName(const QString& user, std::int64_t version) {
    std::u32string safe = toScalars(user);
    std::erase_if(safe, [](char32_t scalar) {
        return !QChar::isLetterOrNumber(scalar) && !QChar::isMark(scalar) && scalar != U'-';
    });
    return "avatar-" + fromScalars(safe.substr(0, kMaxIdScalars)).toStdString() + '-' + std::to_string(version) +
           ".jpg";
}

} // namespace

ZVAvatarCache ZVAvatarCache::standard(ZVAppKind app) {
    return {os::folder(os::Folder::cache) / ZVAccountConfig::keychainService(app).toStdString() / "avatar"};
}

std::optional<QByteArray> ZVAvatarCache::read(const QString& user, std::int64_t version) const {
    const auto content = os::readStoredFile(directory / fileName(user, version), kMaxPictureBytes);
    return content ? std::optional(QByteArray::fromStdString(*content)) : std::nullopt;
}

bool ZVAvatarCache::write(const QByteArray& jpeg, const QString& user, std::int64_t version) const {
    if (os::createPrivateFolders(directory)) return false;
    const std::filesystem::path target = directory / fileName(user, version);
    for (const auto& file : files()) {
        std::error_code ignored;
        if (file != target) std::filesystem::remove_all(file, ignored);
    }
    return !os::writeFileAtomically(target, jpeg.toStdString());
}

void ZVAvatarCache::clear() const {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::vector<std::filesystem::path> ZVAvatarCache::files() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error); !error && entry != end(entry);
         entry.increment(error)) {
        found.push_back(entry->path());
    }
    return found;
}

} // namespace zv
