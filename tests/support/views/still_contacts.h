#pragma once

/// Contacts for views that are only looked at: what a test puts in, and nothing done when asked to act.

#include "ui/kit/contacts/call_sounds.h"
#include "ui/kit/contacts/contacts_screen.h"

namespace zv::test {

/// An entry of the list, as the service would give it.
inline ZVContact person(QString id, QString name, ZVContactStatus status = ZVContactStatus::online,
                        std::optional<double> lastSessionAt = {}) {
    ZVContact entry;
    entry.id = std::move(id);
    entry.name = std::move(name);
    entry.status = status;
    entry.lastSessionAt = lastSessionAt;
    return entry;
}

class StillContacts : public ZVContactsSource {
public:
    std::vector<ZVContact> list;
    std::vector<ZVIncomingCall> ringing;
    std::optional<ZVOutgoingCall> placed;

    std::vector<ZVContact> contacts() const override { return list; }
    std::vector<ZVIncomingCall> incoming() const override { return ringing; }
    std::optional<ZVOutgoingCall> outgoing() const override { return placed; }
    std::optional<QString> activeCallID() const override { return std::nullopt; }
    Task<> call(QString, std::shared_ptr<ZVCallRoomHost>) override { co_return; }
    void cancelCall() override {}
    void dismissCall() override {}
    Task<> accept(QString, std::shared_ptr<ZVCallRoomGuest>, QString) override { co_return; }
    Task<> callHosted(QString, std::shared_ptr<ZVCallRoomGuest>, QString) override { co_return; }
    Task<> acceptHosting(QString, std::shared_ptr<ZVCallRoomHost>) override { co_return; }
    void decline(QString) override {}
    Task<> remove(QString) override { co_return; }
    Task<> block(QString) override { co_return; }
};

/// Plays nothing.
struct SilentSounds : ZVSoundPlayer {
    void play(ZVCallSound, bool) override {}
    void stop() override {}
};

} // namespace zv::test
