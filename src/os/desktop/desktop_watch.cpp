#include "os/desktop/desktop_watch.h"

#include "os/desktop/bus_connection.h"
#include "os/file_descriptor.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <array>
#include <string>
#include <thread>

namespace zv::os {
namespace {

/// GNOME answers under the common name, but announces only under its own.
constexpr std::array kScreenSaverInterfaces = {bus::kScreenSaver.interface, "org.gnome.ScreenSaver"};

std::string signalRule(const std::string& interface, const std::string& member) {
    return "type='signal',interface='" + interface + "',member='" + member + "'";
}

} // namespace

class DesktopWatch::Listener {
public:
    explicit Listener(Handler onEvent) : onEvent_(std::move(onEvent)) {
        const std::string fromLogind = std::string(",sender='") + bus::kLoginManager.service + "'";
        system_.subscribe(signalRule(bus::kLoginManager.interface, "PrepareForSleep") + fromLogind);
        system_.subscribe(signalRule(DBUS_INTERFACE_PROPERTIES, "PropertiesChanged") + fromLogind + ",arg0='" +
                          bus::kOwnSession.interface + "'");
        for (const char* interface : kScreenSaverInterfaces) session_.subscribe(signalRule(interface, "ActiveChanged"));
        thread_ = std::thread([this] { run(); });
    }

    ~Listener() {
        ::eventfd_write(stop_.get(), 1);
        thread_.join();
    }

private:
    void run() {
        do {
            while (const bus::Message message = system_.nextMessage()) onSystemMessage(message);
            while (const bus::Message message = session_.nextMessage()) onSessionMessage(message);
        } while (waitForMessages());
    }

    /// False when the watch is to end.
    bool waitForMessages() {
        std::array<pollfd, 3> sources{
            {{stop_.get(), POLLIN, 0}, {system_.descriptor(), POLLIN, 0}, {session_.descriptor(), POLLIN, 0}}};
        return stop_.valid() && (::poll(sources.data(), sources.size(), -1) < 0 || sources[0].revents == 0);
    }

    void onSystemMessage(const bus::Message& message) {
        if (dbus_message_is_signal(message.get(), bus::kLoginManager.interface, "PrepareForSleep")) {
            if (const auto starts = bus::booleanIn(message)) {
                onEvent_(*starts ? DesktopEvent::willSleep : DesktopEvent::didWake);
            }
        } else if (dbus_message_is_signal(message.get(), DBUS_INTERFACE_PROPERTIES, "PropertiesChanged")) {
            // The signal may be about anyone's session, so ask about ours.
            follow(sessionActive_, system_.booleanProperty(bus::kOwnSession, "Active"), DesktopEvent::sessionActivated,
                   DesktopEvent::sessionResigned);
        }
    }

    void onSessionMessage(const bus::Message& message) {
        if (!dbus_message_has_member(message.get(), "ActiveChanged")) return;
        follow(screenAsleep_, bus::booleanIn(message), DesktopEvent::screenSlept, DesktopEvent::screenWoke);
    }

    void follow(bool& state, std::optional<bool> now, DesktopEvent whenSet, DesktopEvent whenCleared) {
        if (!now || *now == state) return;
        state = *now;
        onEvent_(state ? whenSet : whenCleared);
    }

    Handler onEvent_;
    bus::Connection system_{DBUS_BUS_SYSTEM};
    bus::Connection session_{DBUS_BUS_SESSION};
    bool sessionActive_ = true;
    bool screenAsleep_ = false;
    FileDescriptor stop_{::eventfd(0, EFD_CLOEXEC)};
    std::thread thread_;
};

DesktopWatch::DesktopWatch(Handler onEvent) : listener_(std::make_unique<Listener>(std::move(onEvent))) {}

DesktopWatch::~DesktopWatch() = default;

} // namespace zv::os
