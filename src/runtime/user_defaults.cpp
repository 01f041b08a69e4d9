#include "runtime/user_defaults.h"

#include "os/folders.h"
#include "runtime/encoding.h"
#include "runtime/latest_file_writer.h"
#include "runtime/numbers.h"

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

} // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const QString& domain) : writer_(std::make_unique<LatestFileWriter>(fileOf(domain))) {
    Json values = fromStored(readJsonFile(fileOf(domain)).value_or(Json()));
    if (values.is_object()) values_ = std::move(values);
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
