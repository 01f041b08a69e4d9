#include "services/profile/notepad/notepad_link.h"

#include "runtime/scope_exit.h"
#include "services/profile/notepad/notepad_doc.h"

namespace zv {

ZVNotepadProfileLink::ZVNotepadProfileLink(ZVProfileSettingsLink& link, Host host, std::shared_ptr<ZVSealKeyStore> keys,
                                           double delaySeconds, ZVAccountClock& clock)
    : link_(link),
      host_(std::move(host)),
      delaySeconds_(delaySeconds),
      clock_(clock),
      seal_(link.sync().attachSeal(ZVNotepadDoc::kind, std::move(keys))) {
    link_.sync().registerMerge(ZVNotepadDoc::kind, [](const ZVProfileRecord& local, const ZVProfileRecord& remote) {
        return ZVNotepadDoc::merge(local.payload, remote.payload);
    });
    observation_ = link_.sync().observe(ZVNotepadDoc::kind, [this](const ZVProfileChange& change) {
        if (change.origin == ZVProfileOrigin::remote && change.record) applyRemote(*change.record);
    });
    if (host_.images) attachImages(*host_.images);

    const std::function<void()> reconcileIfAlive = lifetime_.guard([this] { reconcile(); });
    link_.onActivated = [earlier = link_.onActivated, reconcileIfAlive] {
        if (earlier) earlier();
        reconcileIfAlive();
    };
    seal_->onReady = reconcileIfAlive;
}

void ZVNotepadProfileLink::attachImages(const Host::Images& images) {
    const auto canTransfer = [&link = link_, alive = link_.lifetime().token(), allowed = images.allowed] {
        return !alive.expired() && link.active() && allowed();
    };
    link_.sync().attachBlobs({
        .kind = ZVNotepadDoc::kind,
        .refs = ZVNotepadDoc::images,
        .has = images.has,
        .read = images.read,
        .store = images.store,
        .canTransfer = canTransfer,
    });
}

std::optional<QString> ZVNotepadProfileLink::recordID(const QString& key) const {
    if (seal_->key()) return seal_->key()->recordID(key);
    return seal_->plain() ? std::optional(ZVNotepadDoc::id(key)) : std::nullopt;
}

void ZVNotepadProfileLink::localChanged(const QString& key, const QString& raw) {
    if (!link_.active() || applying_ || key.isEmpty()) return;
    pending_[key] = raw;
    timer_ = clock_.after(delaySeconds_, [this] { flush(); });
}

void ZVNotepadProfileLink::flush() {
    timer_.cancel();
    const auto changes = std::exchange(pending_, {});
    if (!link_.active()) return;
    for (const auto& [key, raw] : changes) {
        if (const auto document = ZVNotepadDoc::payload(raw, key)) push(key, *document);
    }
}

void ZVNotepadProfileLink::applyRemote(const ZVProfileRecord& record) {
    const QString key = ZVNotepadDoc::parse(record.payload).key;
    const auto currentId = recordID(key);
    if (key.isEmpty() || !currentId) return;

    applying_ = true;
    const ScopeExit applied([this] { applying_ = false; });
    if (record.id == *currentId) {
        mergeIntoHost(key, localDocument(key), record.payload);
    } else if (record.id == ZVNotepadDoc::id(key)) {
        reconcileNotepad(key, {.unsealed = record});
    }
}

void ZVNotepadProfileLink::reconcile() {
    if (!link_.active() || (!link_.sync().loadSealKey() && !seal_->plain())) return;
    for (const auto& [key, copies] : copiesByKey()) reconcileNotepad(key, copies);
}

std::map<QString, ZVNotepadProfileLink::Copies> ZVNotepadProfileLink::copiesByKey() const {
    std::map<QString, Copies> copies;
    for (const QString& key : host_.keys()) copies.try_emplace(key);
    for (const ZVProfileRecord& record : link_.sync().list(ZVNotepadDoc::kind)) {
        const QString key = ZVNotepadDoc::parse(record.payload).key;
        if (key.isEmpty()) continue;
        if (record.id == recordID(key)) {
            copies[key].current = record;
        } else if (record.id == ZVNotepadDoc::id(key)) {
            copies[key].unsealed = record;
        }
    }
    return copies;
}

void ZVNotepadProfileLink::reconcileNotepad(const QString& key, const Copies& copies) {
    std::optional<QByteArray> document = localDocument(key);
    if (copies.unsealed) document = mergeIntoHost(key, document, copies.unsealed->payload);
    if (copies.current) document = mergeIntoHost(key, document, copies.current->payload);

    // Until its replacement is on disk, the unsealed record is the account's only copy.
    const bool isReplaced = document && push(key, *document);
    if (isReplaced && copies.unsealed) retire(*copies.unsealed);
}

std::optional<QByteArray> ZVNotepadProfileLink::localDocument(const QString& key) const {
    return ZVNotepadDoc::payload(host_.read(key).value_or(QString()), key);
}

QByteArray ZVNotepadProfileLink::mergeIntoHost(const QString& key, const std::optional<QByteArray>& local,
                                               const QByteArray& remote) {
    const QByteArray merged = local ? ZVNotepadDoc::merge(*local, remote) : remote;
    if (!local || !ZVNotepadDoc::covers(*local, merged)) host_.store(key, merged);
    return merged;
}

bool ZVNotepadProfileLink::push(const QString& key, const QByteArray& document) {
    const auto id = recordID(key);
    if (!id) return false;
    const auto present = link_.sync().get(ZVNotepadDoc::kind, *id);
    if (present && ZVNotepadDoc::covers(present->payload, document)) return true;

    try {
        const QByteArray payload = present ? ZVNotepadDoc::merge(document, present->payload) : document;
        link_.sync().set(ZVNotepadDoc::kind, *id, payload, ZVProfileApp::studio);
        return true;
    } catch (const ZVProfileError&) {
        return false; // the host still has it, for the next change or reconciliation
    }
}

void ZVNotepadProfileLink::retire(const ZVProfileRecord& unsealed) {
    try {
        link_.sync().deleteRecord(unsealed.kind, unsealed.id);
    } catch (const ZVProfileError&) {
        // The next reconciliation finds it again.
    }
}

} // namespace zv
