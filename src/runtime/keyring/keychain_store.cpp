#include "runtime/keyring/keychain_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace zv {
namespace {

using KeychainError = ZVKeychainSecureStore::KeychainError;

template <auto release>
struct Releaser {
    void operator()(auto* pointer) const { release(pointer); }
};
template <typename T, auto release = g_object_unref>
using Owned = std::unique_ptr<T, Releaser<release>>;
using Attributes = Owned<GHashTable, g_hash_table_unref>;
using Value = Owned<SecretValue, secret_value_unref>;

const SecretSchema kSchema = {
    .name = "com.vantrell.zolvane.Secret",
    .flags = SECRET_SCHEMA_NONE,
    .attributes = {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

Attributes attributesOf(const QString& service) {
    return Attributes(secret_attributes_build(&kSchema, "service", service.toUtf8().constData(), nullptr));
}

Attributes attributesOf(const QString& service, const QString& key) {
    return Attributes(secret_attributes_build(&kSchema, "service", service.toUtf8().constData(), "account",
                                              key.toUtf8().constData(), nullptr));
}

/// Gives the calling thread a GLib context of its own, so that nothing is queued on the application's.
class PrivateContext {
public:
    PrivateContext() { g_main_context_push_thread_default(context_.get()); }

    ~PrivateContext() {
        // What is still queued holds references to the bus, and the next visit must not find a dead one.
        while (g_main_context_iteration(context_.get(), false)) {}
        g_main_context_pop_thread_default(context_.get());
    }

private:
    Owned<GMainContext, g_main_context_unref> context_{g_main_context_new()};
};

/// The unlocked default keyring, opened for one operation. Keeping no connection in between is what
/// lets the application outlive a restart of the keyring.
class KeyringVisit {
public:
    explicit KeyringVisit(GCancellable* cancellable) : cancellable_(cancellable) {
        bus_.reset(call(KeychainError::unavailable, g_bus_get_sync, G_BUS_TYPE_SESSION));
        g_dbus_connection_set_exit_on_close(bus_.get(), false);
        service_.reset(call(KeychainError::unavailable, secret_service_open_sync, SECRET_TYPE_SERVICE, nullptr,
                            SECRET_SERVICE_OPEN_SESSION));
        keyring_.reset(call(KeychainError::unavailable, secret_collection_for_alias_sync, service_.get(),
                            SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE));
        if (!keyring_) throw KeychainError(KeychainError::unavailable);
        // A search in a locked keyring finds nothing and reports no error.
        if (secret_collection_get_locked(keyring_.get())) throw KeychainError(KeychainError::locked);
    }

    std::vector<Owned<SecretItem>> find(const Attributes& attributes) {
        const Owned<GList, g_list_free> found(call(KeychainError::refused, secret_collection_search_sync,
                                                   keyring_.get(), &kSchema, attributes.get(), SECRET_SEARCH_ALL));
        std::vector<Owned<SecretItem>> items;
        for (const GList* link = found.get(); link; link = link->next) items.emplace_back(SECRET_ITEM(link->data));
        return items;
    }

    QByteArray secretOf(SecretItem* item) {
        call(KeychainError::refused, secret_item_load_secret_sync, item);
        const Value value(secret_item_get_secret(item));
        if (!value) throw KeychainError(KeychainError::locked);
        gsize size = 0;
        const char* bytes = secret_value_get(value.get(), &size);
        return {bytes, static_cast<qsizetype>(size)};
    }

    void store(const Attributes& attributes, const QString& label, const QByteArray& bytes) {
        const Value value(secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream"));
        const Owned<SecretItem> item(call(KeychainError::refused, secret_item_create_sync, keyring_.get(), &kSchema,
                                          attributes.get(), label.toUtf8().constData(), value.get(),
                                          SECRET_ITEM_CREATE_REPLACE));
    }

    void erase(SecretItem* item) { call(KeychainError::refused, secret_item_delete_sync, item); }

private:
    /// Calls a function that ends in (cancellable, error), and throws `failure` in place of its error.
    template <typename Result, typename... Parameters>
    Result call(KeychainError::Status failure, Result (*function)(Parameters...), auto... arguments) {
        GError* error = nullptr;
        const Result result = function(arguments..., cancellable_, &error);
        if (!error) return result;
        g_error_free(error);
        throw KeychainError(g_cancellable_is_cancelled(cancellable_) ? KeychainError::timedOut : failure);
    }

    GCancellable* cancellable_;
    PrivateContext context_;
    Owned<GDBusConnection> bus_;
    Owned<SecretService> service_;
    Owned<SecretCollection> keyring_;
};

/// Runs `work` on a thread of its own and cancels it at the deadline: a frozen keyring answers nothing.
auto withKeyring(double deadlineSeconds, auto work) {
    const Owned<GCancellable> cancellable(g_cancellable_new());
    auto result = std::async(std::launch::async, [&] {
        KeyringVisit keyring(cancellable.get());
        return work(keyring);
    });
    if (result.wait_for(std::chrono::duration<double>(deadlineSeconds)) == std::future_status::timeout) {
        g_cancellable_cancel(cancellable.get());
    }
    return result.get();
}

} // namespace

std::optional<QByteArray> ZVKeychainSecureStore::read(const QString& key) {
    return withKeyring(deadlineSeconds_, [&](KeyringVisit& keyring) {
        const auto items = keyring.find(attributesOf(service_, key));
        return items.empty() ? std::nullopt : std::optional(keyring.secretOf(items.front().get()));
    });
}

void ZVKeychainSecureStore::write(const QString& key, const QByteArray& value) {
    withKeyring(deadlineSeconds_, [&](KeyringVisit& keyring) {
        keyring.store(attributesOf(service_, key), "ZOLVANE (" + service_ + ")", value);
    });
}

void ZVKeychainSecureStore::remove(const QString& key) {
    withKeyring(deadlineSeconds_, [&](KeyringVisit& keyring) {
        for (const auto& item : keyring.find(attributesOf(service_, key))) keyring.erase(item.get());
    });
}

QStringList ZVKeychainSecureStore::keys(const QString& prefix) {
    return withKeyring(deadlineSeconds_, [&](KeyringVisit& keyring) {
        QStringList found;
        for (const auto& item : keyring.find(attributesOf(service_))) {
            const Attributes attributes(secret_item_get_attributes(item.get()));
            const auto* key = static_cast<const char*>(g_hash_table_lookup(attributes.get(), "account"));
            if (key && QString::fromUtf8(key).startsWith(prefix)) found << QString::fromUtf8(key);
        }
        found.sort();
        return found;
    });
}

} // namespace zv
