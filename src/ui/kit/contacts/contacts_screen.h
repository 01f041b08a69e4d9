#pragma once

/// The one model behind every contacts surface: the start view, the header pop-over, the call sheet,
/// the incoming banner, the contact menu, the tray menu, the call notifications and the call sounds.
/// It keeps no copy of the service's data: every derived member is computed afresh from the source when
/// read. Main thread only; its tasks run there too.

#include "runtime/observation.h"
#include "runtime/task.h"
#include "services/contacts/call_rooms.h"
#include "ui/kit/contacts/call_sounds.h"
#include "ui/kit/contacts/contacts_models.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

/// What the screen needs of the contacts service. The asynchronous operations throw `ZVContactsError`
/// or pass other errors on unchanged.
class ZVContactsSource {
public:
    virtual ~ZVContactsSource() = default;

    /// Observable reads: the screen's derived members follow them.
    [[nodiscard]] virtual std::vector<ZVContact> contacts() const = 0;
    [[nodiscard]] virtual std::vector<ZVIncomingCall> incoming() const = 0;
    [[nodiscard]] virtual std::optional<ZVOutgoingCall> outgoing() const = 0;
    [[nodiscard]] virtual std::optional<QString> activeCallID() const = 0;

    virtual Task<> call(QString contactID, std::shared_ptr<ZVCallRoomHost> host) = 0;
    virtual void cancelCall() = 0;
    virtual void dismissCall() = 0;
    virtual Task<> accept(QString callID, std::shared_ptr<ZVCallRoomGuest> guest, QString name) = 0;
    virtual Task<> callHosted(QString contactID, std::shared_ptr<ZVCallRoomGuest> guest, QString name) = 0;
    virtual Task<> acceptHosting(QString callID, std::shared_ptr<ZVCallRoomHost> host) = 0;
    virtual void decline(QString callID) = 0;
    virtual Task<> remove(QString contactID) = 0;
    virtual Task<> block(QString contactID) = 0;
    virtual void sessionOver(QString /*reason*/) {}
    virtual void sessionOverBeforeExit(QString /*reason*/, double /*timeoutSeconds*/) {}
    virtual void sessionOverWithoutTheLoop(QString /*reason*/) {}
};

enum class ZVContactsRole { studio, artist };
[[nodiscard]] QString appName(ZVContactsRole role);

class ZVContactsScreen {
public:
    using HostFor = std::function<std::shared_ptr<ZVCallRoomHost>(const ZVContact&)>;
    using GuestFor = std::function<std::shared_ptr<ZVCallRoomGuest>()>;
    using MyName = std::function<QString()>;

    static constexpr int maxRecents = 6;

    ZVContactsScreen(std::shared_ptr<ZVContactsSource> source, ZVContactsRole role, ZVContactsText text,
                     std::shared_ptr<ZVCallSoundRouter> sounds, HostFor host, GuestFor guest, MyName myName);

    const ZVContactsRole role;
    /// Setting it always notifies, so every view re-texts.
    Observable<ZVContactsText> text;
    Observable<QString> search;
    Observable<bool> callsEnabled{true};
    /// For the host's own use; the screen neither sets nor reads it.
    Observable<bool> newSessionRequested{false};
    /// The contact whose menu is open.
    Observable<std::optional<QString>> menuFor;
    Observable<bool> actionFailed{false};

    [[nodiscard]] const std::optional<std::pair<QString, ZVCallRefusal>>& refusal() const { return refusal_.get(); }
    [[nodiscard]] ZVContactsSource& source() const { return *source_; }
    [[nodiscard]] ZVCallSoundRouter& sounds() const { return *sounds_; }

    std::function<ZVContactDates()> dates = [] { return ZVContactDates{currentSeconds()}; };
    std::function<void(const QString& contactID)> onInviteByLink = [](const QString&) {};
    std::function<void()> onCallClosed = [] {};
    std::function<void(const QString&)> log = [](const QString&) {};

    [[nodiscard]] std::vector<ZVContactRowModel> rows() const;
    [[nodiscard]] std::vector<ZVRecentTile> recents() const;
    [[nodiscard]] ZVDockMenuModel dockMenu() const;
    [[nodiscard]] std::optional<ZVCallSheetModel> callSheet() const;
    [[nodiscard]] std::optional<ZVIncomingBannerModel> banner() const;

    void call(const QString& contactID);
    void press(ZVCallSheetButton button);
    void menu(ZVContactMenuItem item, const QString& contactID);
    void accept(const QString& callID);
    void decline(const QString& callID);
    void sessionOver(const QString& reason);
    void sessionOverBeforeExit(const QString& reason);
    /// For a process that ends without its event loop: the last messages are handed over, and go out as the
    /// sockets are written out.
    void sessionOverWithoutTheLoop(const QString& reason);
    void syncSound();

    /// Whether `name` holds `query`, ignoring case and accents.
    [[nodiscard]] static bool nameMatches(const QString& name, const QString& query);

private:
    [[nodiscard]] static double currentSeconds();
    [[nodiscard]] ZVContactRowModel adjusted(ZVContactRowModel row) const;
    [[nodiscard]] std::optional<ZVContact> contact(const QString& id) const;
    void run(const std::function<Task<>()>& operation);

    std::shared_ptr<ZVContactsSource> source_;
    std::shared_ptr<ZVCallSoundRouter> sounds_;
    HostFor host_;
    GuestFor guest_;
    MyName myName_;
    Observable<std::optional<std::pair<QString, ZVCallRefusal>>> refusal_;
    TaskScope tasks_;
};

} // namespace zv
