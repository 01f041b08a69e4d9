#include "services/camera/pairing/bonjour.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <utility>

namespace zv {

/// A client of the daemon on a thread of its own, made anew whenever it fails. A subclass does its work in
/// that thread's callbacks, calls `connect` last in its constructor and `disconnect` first in its destructor.
class AvahiConnection {
public:
    explicit AvahiConnection(Clock& clock) : clock_(clock) {}
    virtual ~AvahiConnection() = default;

protected:
    virtual void running(AvahiClient* client) = 0;
    virtual void unavailable(int error) = 0;

    void connect() {
        poll_.reset(avahi_threaded_poll_new());
        int error = AVAHI_ERR_NO_MEMORY;
        if (poll_)
            client_.reset(avahi_client_new(avahi_threaded_poll_get(poll_.get()), AVAHI_CLIENT_NO_FAIL, stateChanged,
                                           this, &error));
        if (!client_) return failed(error);
        avahi_threaded_poll_start(poll_.get());
    }

    /// Freeing the client frees everything that was made with it.
    void disconnect() {
        if (client_) avahi_threaded_poll_stop(poll_.get());
        client_.reset();
        poll_.reset();
        prepared_ = false;
    }

    void onMainThread(std::function<void()> work) const { mailbox_.post(std::move(work)); }

private:
    static void stateChanged(AvahiClient* client, AvahiClientState state, void* context) {
        auto& self = *static_cast<AvahiConnection*>(context);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            if (!std::exchange(self.prepared_, true)) self.running(client);
        } else if (state == AVAHI_CLIENT_FAILURE || self.prepared_) {
            // Once running, any other state means that the host's name changes, and its records with it.
            self.failed(avahi_client_errno(client));
        } else if (state == AVAHI_CLIENT_CONNECTING) {
            self.unavailable(AVAHI_ERR_NO_DAEMON);
        }
    }

    void failed(int error) {
        constexpr double kRetrySeconds = 2;
        unavailable(error);
        onMainThread([this] {
            disconnect();
            retry_ = clock_.after(kRetrySeconds, [this] { connect(); });
        });
    }

    Clock& clock_;
    Mailbox mailbox_;
    Timer retry_;
    bool prepared_ = false;
    std::unique_ptr<AvahiThreadedPoll, decltype(&avahi_threaded_poll_free)> poll_{nullptr, avahi_threaded_poll_free};
    std::unique_ptr<AvahiClient, decltype(&avahi_client_free)> client_{nullptr, avahi_client_free};
};

namespace {

CamNetFailure failureOf(int error) {
    CamNetFailure failure{avahi_strerror(error)};
    if (error == AVAHI_ERR_ACCESS_DENIED || error == AVAHI_ERR_NOT_PERMITTED)
        failure.dnsCode = CamDenial::deniedByPolicy;
    return failure;
}

class Publisher final : public AvahiConnection {
public:
    Publisher(const QString& name, std::uint16_t port, Clock& clock, std::function<void(bool)> onChange)
        : AvahiConnection(clock), name_(name.toUtf8()), port_(port), onChange_(std::move(onChange)) {
        connect();
    }
    ~Publisher() override { disconnect(); }

private:
    void running(AvahiClient* client) override {
        AvahiEntryGroup* group = avahi_entry_group_new(client, groupChanged, this);
        if (group && avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, {}, name_.constData(),
                                                   CamNet::serviceType, nullptr, nullptr, port_, nullptr) == AVAHI_OK) {
            avahi_entry_group_commit(group);
        }
    }

    void unavailable(int) override { report(false); }

    static void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* context) {
        static_cast<Publisher*>(context)->report(state == AVAHI_ENTRY_GROUP_ESTABLISHED);
    }

    void report(bool advertised) {
        onMainThread([this, advertised] {
            if (std::exchange(advertised_, advertised) != advertised) onChange_(advertised);
        });
    }

    const QByteArray name_;
    const std::uint16_t port_;
    std::function<void(bool)> onChange_;
    bool advertised_ = false;
};

class Finder final : public AvahiConnection {
public:
    Finder(QStringList names, Clock& clock, BonjourBrowser::Callbacks callbacks)
        : AvahiConnection(clock), names_(std::move(names)), callbacks_(std::move(callbacks)) {
        connect();
    }
    ~Finder() override { disconnect(); }

private:
    void running(AvahiClient* client) override {
        if (!avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, CamNet::serviceType, nullptr, {},
                                       browsed, this)) {
            browserFailed(client);
        }
    }

    void unavailable(int error) override {
        onMainThread([this, error] { callbacks_.waiting(failureOf(error)); });
    }

    void browserFailed(AvahiClient* client) {
        onMainThread([this, error = avahi_client_errno(client)] { callbacks_.failed(failureOf(error)); });
    }

    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* context) {
        auto& self = *static_cast<Finder*>(context);
        AvahiClient* client = avahi_service_browser_get_client(browser);
        if (event == AVAHI_BROWSER_FAILURE) self.browserFailed(client);
        if (event == AVAHI_BROWSER_NEW && self.names_.contains(QString(name))) {
            avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_INET, {}, resolved,
                                       context);
        }
    }

    static void resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                         const char*, const char*, const char*, const AvahiAddress* address, std::uint16_t port,
                         AvahiStringList*, AvahiLookupResultFlags, void* context) {
        if (event != AVAHI_RESOLVER_FOUND) return;
        auto& self = *static_cast<Finder*>(context);
        std::array<char, AVAHI_ADDRESS_STR_MAX> host{};
        avahi_address_snprint(host.data(), host.size(), address);
        self.onMainThread(
            [&self, service = BonjourService{name, host.data(), port}] { self.callbacks_.found(service); });
    }

    const QStringList names_;
    BonjourBrowser::Callbacks callbacks_;
};

} // namespace

QString bonjourEndpoint(const QString& name) {
    return name + '.' + CamNet::serviceType + ".local.";
}

BonjourAdvertisement::BonjourAdvertisement(QString name, std::uint16_t port, Clock& clock,
                                           std::function<void(bool)> onChange)
    : avahi_(std::make_unique<Publisher>(name, port, clock, std::move(onChange))) {}

BonjourAdvertisement::~BonjourAdvertisement() = default;

BonjourBrowser::BonjourBrowser(QStringList names, Clock& clock, Callbacks callbacks)
    : avahi_(std::make_unique<Finder>(std::move(names), clock, std::move(callbacks))) {}

BonjourBrowser::~BonjourBrowser() = default;

} // namespace zv
