#include "support/app/accessibility_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>

namespace zv::test {
namespace {

// Bits of the first word of an object's state.
constexpr unsigned kChecked = 1U << 4;
constexpr unsigned kEnabled = 1U << 8;
constexpr unsigned kFocused = 1U << 12;
constexpr unsigned kSelected = 1U << 23;
constexpr unsigned kShowing = 1U << 25;
constexpr unsigned kScreenCoordinates = 0;

/// One accessible object of another process. It may vanish at any moment; every answer is then empty.
struct Node {
    QDBusConnection connection;
    QString owner;
    QString path;

    [[nodiscard]] QVariant call(const QString& interface, const QString& method,
                                const QVariantList& values = {}) const {
        QDBusMessage message = QDBusMessage::createMethodCall(owner, path, interface, method);
        message.setArguments(values);
        const QDBusMessage reply = connection.call(message);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
    }

    [[nodiscard]] QVariant ask(const QString& interface, const QString& method, const QVariantList& values = {}) const {
        return call("org.a11y.atspi." + interface, method, values);
    }

    [[nodiscard]] QVariant property(const QString& interface, const QString& name) const {
        const QVariant boxed = call("org.freedesktop.DBus.Properties", "Get", {"org.a11y.atspi." + interface, name});
        return boxed.value<QDBusVariant>().variant();
    }

    [[nodiscard]] unsigned state() const { return qdbus_cast<QList<unsigned>>(ask("Accessible", "GetState")).value(0); }

    [[nodiscard]] std::vector<Node> children() const {
        const QVariant reply = ask("Accessible", "GetChildren");
        if (!reply.isValid()) return {};
        std::vector<Node> found;
        const auto list = reply.value<QDBusArgument>();
        for (list.beginArray(); !list.atEnd();) {
            QString childOwner;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childOwner >> childPath;
            list.endStructure();
            found.push_back({connection, owner, childPath.path()});
        }
        list.endArray();
        return found;
    }
};

Control describe(const Node& node, unsigned state) {
    Control control{
        .role = node.ask("Accessible", "GetRoleName").toString(),
        .name = node.property("Accessible", "Name").toString(),
        .description = node.property("Accessible", "Description").toString(),
        .frame = qdbus_cast<QRect>(node.ask("Component", "GetExtents", {kScreenCoordinates})),
        .enabled = (state & kEnabled) != 0,
        .checked = (state & kChecked) != 0,
        .selected = (state & kSelected) != 0,
        .focused = (state & kFocused) != 0,
    };
    const QStringList interfaces = node.ask("Accessible", "GetInterfaces").toStringList();
    if (interfaces.contains("org.a11y.atspi.Value")) control.value = node.property("Value", "CurrentValue").toDouble();
    if (interfaces.contains("org.a11y.atspi.Text")) control.text = node.ask("Text", "GetText", {0, -1}).toString();
    return control;
}

void collect(const Node& node, const std::optional<QString>& window, std::vector<Control>& found) {
    const unsigned state = node.state();
    if ((state & kShowing) == 0) return;
    Control control = describe(node, state);
    control.window = window.value_or(control.name);
    found.push_back(control);
    for (const Node& child : node.children()) collect(child, control.window, found);
}

/// Answers the one question of org.a11y.Bus: where the accessibility bus is.
class Signpost : public QDBusVirtualObject {
public:
    explicit Signpost(QString address) : address_(std::move(address)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        return message.member() == "GetAddress" && connection.send(message.createReply(address_));
    }

private:
    QString address_;
};

QDBusConnection connectTo(const std::string& address) {
    static int count = 0;
    return QDBusConnection::connectToBus(address.c_str(), QString("accessibility-%1").arg(++count));
}

} // namespace

AccessibilityBus::AccessibilityBus()
    : connection_(connectTo(daemon_.address())), sessionAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
    if (sessionAddress_.empty() || !signpostOn(sessionAddress_)) {
        sessionAddress_ = ownSessionBus_.emplace(PrivateBus::Use::apart).address();
        signpostOn(sessionAddress_);
    }
}

AccessibilityBus::~AccessibilityBus() {
    for (const auto& [session, signpost] : signposts_) QDBusConnection::disconnectFromBus(session.name());
    QDBusConnection::disconnectFromBus(connection_.name());
}

bool AccessibilityBus::signpostOn(const std::string& sessionAddress) {
    QDBusConnection session = connectTo(sessionAddress);
    if (!session.isConnected()) return false;
    auto signpost = std::make_unique<Signpost>(daemon_.address().c_str());
    session.registerVirtualObject("/org/a11y/bus", signpost.get());
    session.interface()->registerService("org.a11y.Bus", QDBusConnectionInterface::ReplaceExistingService,
                                         QDBusConnectionInterface::AllowReplacement);
    signposts_.emplace_back(session, std::move(signpost));
    return true;
}

EnvironmentChanges AccessibilityBus::environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_},
            {"AT_SPI_BUS_ADDRESS", std::nullopt},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

std::vector<Control> AccessibilityBus::controlsOf(pid_t process) const {
    std::vector<Control> found;
    for (const QString& owner : connection_.interface()->registeredServiceNames().value()) {
        if (std::cmp_not_equal(connection_.interface()->servicePid(owner).value(), process)) continue;
        const Node application{connection_, owner, "/org/a11y/atspi/accessible/root"};
        for (const Node& window : application.children()) collect(window, std::nullopt, found);
    }
    return found;
}

} // namespace zv::test
