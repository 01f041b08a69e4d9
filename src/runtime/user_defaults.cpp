#include "runtime/user_defaults.h"

#include "os/files.h"
#include "os/folders.h"
#include "runtime/encoding.h"
#include "runtime/latest_file_writer.h"
#include "runtime/numbers.h"

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace zv {
namespace {

// What JSON cannot say is written as an object with one of these keys.
constexpr const char* kDataTag = "$data";
constexpr const char* kRealTag = "$real";
constexpr const char* kDictionaryTag = "$dictionary"; // around a dictionary that would look like a tag

bool looksTagged(const Json& value) {
    return value.is_object() && value.size() == 1 && value.begin().key().starts_with('$');
}

Json dataValue(const QByteArray& bytes) {
    return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Json withEachElement(Json container, Json (*convert)(const Json&)) {
    if (container.is_structured()) {
        for (Json& element : container) element = convert(element);
    }
    return container;
}

Json toStored(const Json& value) {
    if (value.is_binary()) return {{kDataTag, toBase64(toByteArray(value.get_binary()))}};
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return {{kRealTag, formatText("%f", value.get<double>())}};
    }
    Json stored = withEachElement(value, toStored);
    if (looksTagged(stored)) return {{kDictionaryTag, std::move(stored)}};
    return stored;
}

Json fromStored(const Json& stored) {
    if (!looksTagged(stored)) return withEachElement(stored, fromStored);
    if (const auto text = jsonText(stored, kRealTag)) return parseReal(*text);
    if (const auto text = jsonText(stored, kDataTag)) {
        if (const auto bytes = parseBase64(*text)) return dataValue(*bytes);
    }
    return withEachElement(jsonMember(stored, kDictionaryTag), fromStored);
}

/// None when nothing stands at `path`; a `Json` that is no object when something does that holds no settings.
std::optional<Json> readStored(const std::filesystem::path& path) {
    const auto content = os::readStoredFile(path, kMaxJsonFileBytes);
    if (!content) return errno == ENOENT ? std::nullopt : std::optional(Json());
    // An empty file is what a crash of an older writer left, and holds nothing to keep.
    if (content->empty()) return std::nullopt;
    return fromStored(parseJson(*content).value_or(Json()));
}

std::error_code renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? std::error_code()
                                                                                            : os::lastError();
}

/// Moves what stands at `path` beside it, under a name that no earlier copy holds, before new settings replace it:
/// they are the user's, whatever damaged them, and may be mended by hand.
std::error_code keepAside(const std::filesystem::path& path) {
    std::filesystem::path kept = path.string() + ".unreadable";
    std::error_code error = renameWithoutReplacing(path, kept);
    if (error == std::errc::file_exists) {
        kept = path.string() + ".unreadable-" + std::to_string(QDateTime::currentSecsSinceEpoch());
        error = renameWithoutReplacing(path, kept);
    }
    if (error == std::errc::no_such_file_or_directory) return {}; // gone meanwhile: nothing is replaced
    if (error) {
        qWarning("settings: %s could not be read, nor set aside (%s); it stays as it is, and changes are kept only "
                 "until the program ends",
                 path.c_str(), error.message().c_str());
    } else {
        qWarning("settings: %s could not be read; it is kept as %s, and new settings take its place", path.c_str(),
                 kept.c_str());
    }
    return error;
}

} // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const QString& domain) {
    const std::filesystem::path file = fileOf(domain);
    std::optional<Json> stored = readStored(file);
    const bool readable = !stored || stored->is_object();
    if (stored && readable) values_ = std::move(*stored);
    writer_ = std::make_unique<LatestFileWriter>(
        file, readable ? LatestFileWriter::Preparation() : [file] { return keepAside(file); });
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::fileOf(const QString& domain) {
    return os::folder(os::Folder::config) / (domain.toStdString() + ".json");
}

Json UserDefaults::value(const QString& key) const {
    sources_[key].noteRead();
    return jsonMember(values_, key.toStdString());
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    const auto number = real(key);
    return number ? std::optional(*number != 0) : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const QString& key) const {
    const Json stored = value(key);
    return stored.is_boolean() ? std::optional<std::int64_t>(stored.get<bool>()) : jsonInteger(stored);
}

std::optional<double> UserDefaults::real(const QString& key) const {
    const Json stored = value(key);
    return stored.is_boolean() ? std::optional<double>(stored.get<bool>()) : jsonNumber(stored);
}

std::optional<QString> UserDefaults::text(const QString& key) const {
    return jsonText(value(key));
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const Json stored = value(key);
    if (!stored.is_binary()) return std::nullopt;
    return toByteArray(stored.get_binary());
}

QStringList UserDefaults::keys() const {
    QStringList names;
    for (const auto& entry : values_.items()) names.append(fromUtf8(entry.key()));
    return names;
}

void UserDefaults::set(const QString& key, Json value) {
    const std::string name = key.toStdString();
    const Json& current = jsonMember(values_, name);
    if (current == value && current.is_number_float() == value.is_number_float()) return;

    if (value.is_null()) {
        values_.erase(name);
    } else {
        values_[name] = std::move(value);
    }
    if (writer_) writer_->write(dumpJson(toStored(values_), 2).toStdString());
    sources_[key].notify();
    listeners_.notify(key);
}

void UserDefaults::setData(const QString& key, const QByteArray& bytes) {
    set(key, dataValue(bytes));
}

bool UserDefaults::synchronize() {
    return !writer_ || writer_->flush();
}

} // namespace zv
