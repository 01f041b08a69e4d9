#include "airhushd/login_user.h"

#include <pwd.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace zv {
namespace {

template <class Number>
std::optional<Number> numberIn(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() ? std::optional(value)
                                                                                     : std::nullopt;
}

std::optional<uid_t> uidOfUser(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> strings(4096);
    while (::getpwnam_r(name.c_str(), &entry, strings.data(), strings.size(), &found) == ERANGE) {
        strings.resize(strings.size() * 2);
    }
    return found ? std::optional(found->pw_uid) : std::nullopt;
}

} // namespace

std::vector<zv_awh_subordinate_ids>
zv_awh_parse_subordinate_ids(std::string_view text,
                             const std::function<std::optional<uid_t>(const std::string&)>& uidOfName) {
    std::vector<zv_awh_subordinate_ids> ranges;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        const auto firstColon = line.find(':');
        const auto secondColon = line.find(':', firstColon + 1);
        if (firstColon == std::string_view::npos || secondColon == std::string_view::npos) continue;
        const std::string owner(line.substr(0, firstColon));
        const auto first = numberIn<std::uint64_t>(line.substr(firstColon + 1, secondColon - firstColon - 1));
        const auto count = numberIn<std::uint64_t>(line.substr(secondColon + 1));
        const auto uid = numberIn<uid_t>(owner) ? numberIn<uid_t>(owner) : uidOfName(owner);
        if (first && count && uid) ranges.push_back({*first, *count, *uid});
    }
    return ranges;
}

uid_t zv_awh_login_users::of(uid_t uid) {
    refresh();
    for (const zv_awh_subordinate_ids& range : ranges_) {
        // Root's subordinate uids are those of its containers, whose processes are not root: each counts for
        // itself, and none takes root's share or freedom from pacing.
        if (range.owner != 0 && uid >= range.first && uid - range.first < range.count) return range.owner;
    }
    return uid;
}

void zv_awh_login_users::refresh() {
    struct stat status{};
    if (::stat(path_.c_str(), &status) != 0) {
        ranges_.clear();
        read_.reset();
        return;
    }
    const bool same = read_ && read_->tv_sec == status.st_mtim.tv_sec && read_->tv_nsec == status.st_mtim.tv_nsec &&
                      inode_ == status.st_ino && size_ == status.st_size;
    if (same) return;
    std::ifstream file(path_);
    ranges_ = zv_awh_parse_subordinate_ids(std::string(std::istreambuf_iterator<char>(file), {}), uidOfUser);
    read_ = status.st_mtim;
    inode_ = status.st_ino;
    size_ = status.st_size;
}

} // namespace zv
