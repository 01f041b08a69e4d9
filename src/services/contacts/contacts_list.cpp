// The presence messages and the contact list.

#include "services/contacts/contacts.h"

#include <QCollator>

#include <algorithm>

namespace zv {

namespace {

ZVContactStatus statusWord(const Json& value) {
    const auto word = jsonText(value);
    return word ? contactStatusFromRawValue(*word).value_or(ZVContactStatus::offline) : ZVContactStatus::offline;
}

} // namespace

void ZVContacts::handle(const QString& text) {
    const auto message = parseJsonObject(text.toUtf8());
    const auto type = message ? jsonText(*message, "type") : std::nullopt;
    if (!type) {
        log("presence: unreadable message");
        return;
    }
    log("presence: <- " + *type);
    if (*type == u"hello") {
        helloSteps(*message);
    } else if (*type == u"status") {
        applyStatus(*message);
    } else if (*type == u"contacts-changed") {
        emit(contacts_event::ContactsChanged{});
        reload();
    } else if (*type == u"incoming") {
        incomingCall(*message);
    } else if (*type == u"ringing") {
        ringing(*message);
    } else if (*type == u"accepted") {
        accepted(*message);
    } else if (*type == u"call-state") {
        callState(*message);
    } else if (*type == u"stop-ringing") {
        stopRinging(*message);
    } else if (*type == u"error") {
        serverError(*message);
    }
}

void ZVContacts::helloSteps(const Json& message) {
    applySnapshot(jsonMember(message, "contacts"));
    if (selfInSession_.peek() || hostsCalls_.peek()) sendState();
    helloCalls(jsonMember(message, "calls"));
    resendCall();
    reload();
}

void ZVContacts::applySnapshot(const Json& value) {
    std::map<QString, ZVContactStatus> snapshot;
    if (value.is_array()) {
        for (const Json& entry : value) {
            const auto id = jsonText(entry, "id");
            if (id && entry.is_object()) snapshot[*id] = statusWord(jsonMember(entry, "status"));
        }
    }
    liveStatus_ = snapshot;
    std::vector<ZVContact> list = contacts_.peek();
    for (ZVContact& contact : list) {
        const auto found = snapshot.find(contact.id);
        contact.status = found == snapshot.end() ? ZVContactStatus::offline : found->second;
        liveStatus_[contact.id] = contact.status;
    }
    contacts_ = std::move(list);
}

void ZVContacts::applyStatus(const Json& message) {
    const auto user = jsonText(message, "user");
    if (!user) return;
    const ZVContactStatus status = statusWord(jsonMember(message, "status"));
    liveStatus_[*user] = status;
    std::vector<ZVContact> list = contacts_.peek();
    const auto contact = std::ranges::find(list, *user, &ZVContact::id);
    if (contact == list.end()) return;
    contact->status = status;
    contacts_ = std::move(list);
}

void ZVContacts::reload() {
    if (reloading_) {
        reloadAgain_ = true;
        return;
    }
    reloading_ = true;
    tasks_.start([this]() -> Task<> {
        reloadAgain_ = false;
        while (true) {
            try {
                co_await load();
            } catch (const Cancelled&) {
                reloading_ = false;
                throw;
            } catch (const std::exception&) {
                log("contacts: reload failed");
            }
            if (!reloadAgain_ || !started_) break;
            reloadAgain_ = false;
        }
        reloading_ = false;
    });
}

Task<> ZVContacts::load() {
    const std::uint64_t epoch = epoch_;
    std::vector<ZVContact> list =
        co_await run<std::vector<ZVContact>>([this](QString access) { return transport_->list(access); });
    // A list that was asked for before a stop belongs to the user of then, who may have signed out.
    if (epoch != epoch_) co_return;
    if (connection_.peek() == ZVPresenceConnection::online()) {
        for (ZVContact& contact : list) {
            const auto live = liveStatus_.find(contact.id);
            if (!contact.blocked && live != liveStatus_.end()) contact.status = live->second;
        }
    }
    contacts_ = std::move(list);
    pinPendingCards();
}

Task<> ZVContacts::remove(QString id) {
    const std::uint64_t epoch = epoch_;
    co_await run<void>([this, id](QString access) { return transport_->remove(id, access); });
    // Done on the service; a list installed since a stop may be another user's and keeps its own state.
    if (epoch != epoch_) {
        forgetKeysOf(id);
        co_return;
    }
    std::vector<ZVContact> list = contacts_.peek();
    std::erase_if(list, [&](const ZVContact& contact) { return contact.id == id; });
    contacts_ = std::move(list);
    dropPendingCards(id);
    forgetKeysOf(id);
}

Task<> ZVContacts::block(QString id) {
    const std::uint64_t epoch = epoch_;
    co_await run<void>([this, id](QString access) { return transport_->block(id, access); });
    if (epoch != epoch_) {
        forgetKeysOf(id);
        co_return;
    }
    std::vector<ZVContact> list = contacts_.peek();
    if (const auto contact = std::ranges::find(list, id, &ZVContact::id); contact != list.end()) {
        contact->blocked = true;
        contact->status = ZVContactStatus::offline;
    }
    contacts_ = std::move(list);
    liveStatus_.erase(id);
    dropPendingCards(id);
    forgetKeysOf(id);
}

Task<> ZVContacts::unblock(QString id) {
    const std::uint64_t epoch = epoch_;
    co_await run<void>([this, id](QString access) { return transport_->unblock(id, access); });
    if (epoch != epoch_) co_return;
    std::vector<ZVContact> list = contacts_.peek();
    if (const auto contact = std::ranges::find(list, id, &ZVContact::id); contact != list.end())
        contact->blocked = false;
    contacts_ = std::move(list);
    liveStatus_.erase(id);
    reload();
}

void ZVContacts::forgetKeysOf(const QString& id) {
    if (!cardKeys_) return;
    try {
        cardKeys_->forgetContact(id);
    } catch (const std::exception&) {
        log("contacts: forget keys failed");
    }
}

std::vector<ZVContact> ZVContacts::recents() const {
    std::vector<ZVContact> list;
    for (const ZVContact& contact : contacts_.get())
        if (contact.lastSessionAt && !contact.blocked) list.push_back(contact);
    std::ranges::stable_sort(list, std::greater<>(), [](const ZVContact& contact) { return *contact.lastSessionAt; });
    return list;
}

std::vector<ZVContact> ZVContacts::alphabetical() const {
    std::vector<ZVContact> list = contacts_.get();
    // The user's order; the C locale would ignore numeric mode, so it sorts as English does.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::ranges::stable_sort(
        list, [&](const ZVContact& a, const ZVContact& b) { return collator.compare(a.name, b.name) < 0; });
    return list;
}

} // namespace zv
