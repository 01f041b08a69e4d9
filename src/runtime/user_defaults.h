#pragma once

#include "runtime/json.h"
#include "runtime/listeners.h"
#include "runtime/observation.h"

#include <map>
#include <memory>

namespace zv {

class LatestFileWriter;

/// Typed preferences of one domain, kept in one JSON file. Main thread only; the file is written atomically
/// on a thread of its own, so a dragged control may store every step. Reads are observable, key by key.
///
/// A value is a `Json`: boolean, integer, real, text, data (JSON's binary type), list or dictionary.
class UserDefaults {
public:
    /// Kept in memory only: for previews and tests.
    UserDefaults();
    /// The file DOMAIN.json in the user's configuration folder. An unreadable file counts as empty, and is moved
    /// beside it as DOMAIN.json.unreadable (or with the time after it, when that name is taken) before the first
    /// change is written; one that cannot be moved is never replaced.
    explicit UserDefaults(const QString& domain);
    ~UserDefaults();

    /// None when the key is absent or holds another type; but integers, whole reals and booleans
    /// stand in for each other.
    [[nodiscard]] std::optional<bool> boolean(const QString& key) const;
    [[nodiscard]] std::optional<std::int64_t> integer(const QString& key) const;
    [[nodiscard]] std::optional<double> real(const QString& key) const;
    [[nodiscard]] std::optional<QString> text(const QString& key) const;
    [[nodiscard]] std::optional<QByteArray> data(const QString& key) const;

    /// Null when absent.
    [[nodiscard]] Json value(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const { return !value(key).is_null(); }
    [[nodiscard]] QStringList keys() const;

    /// Null, or an empty optional, removes the key. An equal value of the same type changes nothing.
    void set(const QString& key, Json value);
    void setData(const QString& key, const QByteArray& bytes);
    void remove(const QString& key) { set(key, nullptr); }

    /// Called inside `set`, with the key that changed.
    [[nodiscard]] Subscription onChange(std::function<void(QString)> listener) {
        return listeners_.add(std::move(listener));
    }

    /// Waits until every change is on disk; false when the file could not be written.
    bool synchronize();

    [[nodiscard]] static std::filesystem::path fileOf(const QString& domain);

private:
    Json values_ = Json::object();
    mutable std::map<QString, ChangeSource> sources_;
    Listeners<QString> listeners_;
    std::unique_ptr<LatestFileWriter> writer_;
};

} // namespace zv
