#pragma once

#include "runtime/keyring/secure_store.h"

#include <exception>

/// The secure store for the room client, which goes on when the keyring is locked or absent.
namespace zv::QuietStore {

/// An item that cannot be read counts as absent.
[[nodiscard]] inline std::optional<QByteArray> read(ZVSecureStore& store, const QString& key) {
    try {
        return store.read(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// Both tell whether it was done.
inline bool write(ZVSecureStore& store, const QString& key, const QByteArray& value) {
    try {
        store.write(key, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

inline bool remove(ZVSecureStore& store, const QString& key) {
    try {
        store.remove(key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zv::QuietStore
