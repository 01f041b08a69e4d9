#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

namespace zv {

/// Small secrets by name. Any thread. An operation that cannot be done throws; it never reads as "no item".
class ZVSecureStore {
public:
    virtual ~ZVSecureStore() = default;

    [[nodiscard]] virtual std::optional<QByteArray> read(const QString& key) = 0;
    virtual void write(const QString& key, const QByteArray& value) = 0;
    /// Removing what is not there succeeds.
    virtual void remove(const QString& key) = 0;
    /// The keys that begin with `prefix`, in ascending order.
    [[nodiscard]] virtual QStringList keys(const QString& prefix) = 0;
};

/// Forgets everything when it goes: for previews and tests.
class ZVMemorySecureStore : public ZVSecureStore {
public:
    [[nodiscard]] std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;
    [[nodiscard]] QStringList keys(const QString& prefix) override;

private:
    std::mutex lock_;
    std::map<QString, QByteArray> items_;
};

} // namespace zv
