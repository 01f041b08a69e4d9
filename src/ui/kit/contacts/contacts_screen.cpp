#include "ui/kit/contacts/contacts_screen.h"

#include "runtime/clock.h"

#include <QDateTime>
#include <QLocale>

#include <unicode/coll.h>

#include <algorithm>
#include <map>
#include <memory>

namespace zv {
namespace {

QString folded(const QString& text) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    }
    return out.toCaseFolded();
}

QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.mid(first, last - first);
}

// Names sort as the file manager sorts them: by the user's locale, case aside, numbers by value. Rows are
// derived on every read, so the collator is made once for each locale.
const icu::Collator* nameCollator() {
    static std::map<QString, std::unique_ptr<icu::Collator>> made;
    const QString locale = QLocale().name();
    auto& collator = made[locale];
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale(locale.toLatin1().constData()), status));
        if (U_FAILURE(status)) return nullptr;
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return collator.get();
}

bool nameBefore(const icu::Collator* collator, const QString& a, const QString& b) {
    if (!collator) return a.compare(b, Qt::CaseInsensitive) < 0;
    UErrorCode status = U_ZERO_ERROR;
    return collator->compare(reinterpret_cast<const char16_t*>(a.utf16()), static_cast<int32_t>(a.size()),
                             reinterpret_cast<const char16_t*>(b.utf16()), static_cast<int32_t>(b.size()),
                             status) == UCOL_LESS;
}

QString statusWord(ZVContactStatus status) {
    return status == ZVContactStatus::inSession ? "in_session" : "offline";
}

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZVContactsError& contactsError) {
        return contactsError.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

QString appName(ZVContactsRole role) {
    return role == ZVContactsRole::studio ? "Vantrell Studio" : "Vantrell Doveda";
}

ZVContactsScreen::ZVContactsScreen(std::shared_ptr<ZVContactsSource> source, ZVContactsRole role, ZVContactsText text,
                                   std::shared_ptr<ZVCallSoundRouter> sounds, HostFor host, GuestFor guest,
                                   MyName myName)
    : role(role),
      text(text),
      source_(std::move(source)),
      sounds_(std::move(sounds)),
      host_(std::move(host)),
      guest_(std::move(guest)),
      myName_(std::move(myName)) {}

double ZVContactsScreen::currentSeconds() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

bool ZVContactsScreen::nameMatches(const QString& name, const QString& query) {
    return folded(name).contains(folded(query));
}

ZVContactRowModel ZVContactsScreen::adjusted(ZVContactRowModel row) const {
    const bool enabled = callsEnabled.get();
    row.canCall = row.canCall && enabled;
    if (!enabled) row.callHint = text.get()(ZVContactsKey::callSoon);
    return row;
}

std::optional<ZVContact> ZVContactsScreen::contact(const QString& id) const {
    for (const ZVContact& entry : source_->contacts()) {
        if (entry.id == id) return entry;
    }
    return std::nullopt;
}

std::vector<ZVContactRowModel> ZVContactsScreen::rows() const {
    const ZVContactDates context = dates();
    const QString query = trimBlanks(search.get());
    std::vector<ZVContact> kept;
    for (const ZVContact& entry : source_->contacts()) {
        if (!entry.blocked && (query.isEmpty() || nameMatches(entry.name, query))) kept.push_back(entry);
    }
    const auto collator = nameCollator();
    std::ranges::stable_sort(
        kept, [&](const ZVContact& a, const ZVContact& b) { return nameBefore(collator, a.name, b.name); });
    std::vector<ZVContactRowModel> rows;
    rows.reserve(kept.size());
    for (const ZVContact& entry : kept) rows.push_back(adjusted(ZVContactRowModel::make(entry, text.get(), context)));
    return rows;
}

std::vector<ZVRecentTile> ZVContactsScreen::recents() const {
    const ZVContactDates context = dates();
    std::vector<ZVContact> kept;
    for (const ZVContact& entry : source_->contacts()) {
        if (entry.lastSessionAt && !entry.blocked) kept.push_back(entry);
    }
    std::ranges::stable_sort(
        kept, [](const ZVContact& a, const ZVContact& b) { return *a.lastSessionAt > *b.lastSessionAt; });
    if (kept.size() > maxRecents) kept.resize(maxRecents);
    std::vector<ZVRecentTile> tiles;
    tiles.reserve(kept.size());
    for (const ZVContact& entry : kept) {
        tiles.push_back({adjusted(ZVContactRowModel::make(entry, text.get(), context)),
                         context.recent(*entry.lastSessionAt, text.get())});
    }
    return tiles;
}

ZVDockMenuModel ZVContactsScreen::dockMenu() const {
    ZVDockMenuModel model;
    for (const ZVRecentTile& tile : recents()) {
        if (model.recents.size() == ZVDockMenuModel::maxRecents) break;
        model.recents.push_back({tile.row.id, tile.row.name, tile.row.initial, tile.row.palette, tile.row.dot});
    }
    model.title = text.get()(ZVContactsKey::dockRecents);
    if (role == ZVContactsRole::studio) model.newSession = text.get()(ZVContactsKey::newSession);
    return model;
}

std::optional<ZVCallSheetModel> ZVContactsScreen::callSheet() const {
    return ZVCallSheetModel::make(
        source_->outgoing(), refusal_.get(), [this](const QString& id) { return contact(id); }, text.get());
}

std::optional<ZVIncomingBannerModel> ZVContactsScreen::banner() const {
    const auto calls = source_->incoming();
    if (calls.empty()) return std::nullopt;
    return ZVIncomingBannerModel::make(calls.front(), appName(role), text.get());
}

void ZVContactsScreen::syncSound() {
    sounds_->update(source_->outgoing(), !source_->incoming().empty());
}

void ZVContactsScreen::call(const QString& contactID) {
    menuFor = std::nullopt;
    if (!callsEnabled.get()) return log("call: нажатие — звонок из этого приложения пока недоступен");
    const auto found = contact(contactID);
    if (!found) return log("call: нажатие — контакта нет в списке");
    if (found->blocked) return log("call: нажатие — контакт заблокирован");
    if (found->status != ZVContactStatus::online) {
        return log("call: нажатие — контакт " + statusWord(found->status) + ", звонок не идёт");
    }
    std::function<Task<>()> operation;
    if (auto host = host_ ? host_(*found) : nullptr) {
        operation = [source = source_, contactID, host] { return source->call(contactID, host); };
    } else if (auto guest = guest_ ? guest_() : nullptr) {
        operation = [source = source_, contactID, guest, name = myName_ ? myName_() : QString()] {
            return source->callHosted(contactID, guest, name);
        };
    } else {
        return log("call: нажатие — нет комнаты для звонка");
    }
    log("call: нажатие — звоню");
    refusal_ = std::nullopt;
    source_->dismissCall();
    tasks_.start([this, contactID, operation]() -> Task<> {
        if (const std::exception_ptr failure = co_await failureOf(operation)) {
            log("call: отказ до звонка — " + describe(failure));
            refusal_.edit() = std::pair{contactID, callRefusal(failure)};
        }
        syncSound();
    });
    syncSound();
}

void ZVContactsScreen::press(ZVCallSheetButton button) {
    const auto sheet = callSheet();
    if (!sheet) return;
    switch (button) {
    case ZVCallSheetButton::cancel:
        source_->cancelCall();
        source_->dismissCall();
        refusal_.edit() = std::nullopt;
        onCallClosed();
        break;
    case ZVCallSheetButton::close:
        source_->dismissCall();
        refusal_.edit() = std::nullopt;
        onCallClosed();
        break;
    case ZVCallSheetButton::callAgain:
        refusal_.edit() = std::nullopt;
        source_->dismissCall();
        call(sheet->contactID);
        break;
    }
    syncSound();
}

void ZVContactsScreen::menu(ZVContactMenuItem item, const QString& contactID) {
    menuFor = std::nullopt;
    switch (item) {
    case ZVContactMenuItem::call: return call(contactID);
    case ZVContactMenuItem::inviteByLink: return onInviteByLink(contactID);
    case ZVContactMenuItem::remove: return run([source = source_, contactID] { return source->remove(contactID); });
    case ZVContactMenuItem::block: return run([source = source_, contactID] { return source->block(contactID); });
    }
}

void ZVContactsScreen::run(const std::function<Task<>()>& operation) {
    tasks_.start([this, operation]() -> Task<> { actionFailed = co_await failureOf(operation) != nullptr; });
}

void ZVContactsScreen::accept(const QString& callID) {
    std::optional<ZVIncomingCall> ringing;
    for (const ZVIncomingCall& entry : source_->incoming()) {
        if (entry.callID == callID) {
            ringing = entry;
            break;
        }
    }
    std::function<Task<>()> operation;
    if (ringing && ringing->calleeHosts) {
        const auto caller = contact(ringing->fromID);
        auto host = caller && host_ ? host_(*caller) : nullptr;
        if (!host) {
            log("call: принять — нет комнаты для ответа (контакта нет в списке или некому быть хозяином)");
            actionFailed = true;
            return;
        }
        operation = [source = source_, callID, host] { return source->acceptHosting(callID, host); };
    } else {
        auto guest = guest_ ? guest_() : nullptr;
        if (!guest) return log("call: принять — входа гостем нет");
        operation = [source = source_, callID, guest, name = myName_ ? myName_() : QString()] {
            return source->accept(callID, guest, name);
        };
    }
    tasks_.start([this, operation]() -> Task<> {
        const std::exception_ptr failure = co_await failureOf(operation);
        if (failure) log("call: принять — не вышло: " + describe(failure));
        actionFailed = failure != nullptr;
        syncSound();
    });
    // The ring stops at once, even while other calls ring, until the next sync.
    sounds_->update(source_->outgoing(), false);
}

void ZVContactsScreen::decline(const QString& callID) {
    source_->decline(callID);
    syncSound();
}

void ZVContactsScreen::sessionOver(const QString& reason) {
    source_->sessionOver(reason);
    syncSound();
}

void ZVContactsScreen::sessionOverBeforeExit(const QString& reason) {
    source_->sessionOverBeforeExit(reason, 0.5);
}

void ZVContactsScreen::sessionOverWithoutTheLoop(const QString& reason) {
    source_->sessionOverWithoutTheLoop(reason);
}

} // namespace zv
