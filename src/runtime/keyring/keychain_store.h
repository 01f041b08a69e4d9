#pragma once

#include "runtime/keyring/secure_store.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zv {

/// Keeps each key as one item of the desktop's default keyring, under a service name.
/// A call blocks for at most the deadline and never prompts. There is no fallback to a plain file:
/// without a keyring, callers get `KeychainError` and the application remembers no secret.
class ZVKeychainSecureStore : public ZVSecureStore {
public:
    struct KeychainError : std::runtime_error {
        enum Status : std::int32_t { unavailable = 1, locked, timedOut, refused };

        explicit KeychainError(Status status)
            : std::runtime_error("keychain status " + std::to_string(status)), status(status) {}
        bool operator==(const KeychainError& other) const { return status == other.status; }

        Status status;
    };

    static constexpr double kDefaultDeadlineSeconds = 8;

    explicit ZVKeychainSecureStore(QString service, double deadlineSeconds = kDefaultDeadlineSeconds)
        : service_(std::move(service)), deadlineSeconds_(deadlineSeconds) {}

    [[nodiscard]] const QString& service() const { return service_; }

    [[nodiscard]] std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;
    [[nodiscard]] QStringList keys(const QString& prefix) override;

private:
    QString service_;
    double deadlineSeconds_;
};

} // namespace zv
