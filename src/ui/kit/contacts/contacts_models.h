#pragma once

/// What the contacts screen shows, derived from the service's records: avatar colours and initials,
/// presence dots, relative dates, contact rows, recent tiles, the call sheet, the incoming banner and
/// the tray menu. Pure values, made on the main thread by the screen model.

#include "services/contacts/contacts_types.h"
#include "ui/kit/contacts/contacts_text.h"

#include <QTimeZone>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

namespace ZVAvatarPalette {

/// Diagonal gradients, first colour at the top-leading corner, as 0xRRGGBB.
inline constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 6> pairs = {{
    {0xC27D56, 0x7A4A33},
    {0x6C8E7B, 0x3C5446},
    {0x8C7AA8, 0x4D4062},
    {0xB89B5E, 0x6A5630},
    {0x6E8AA6, 0x3A4D62},
    {0xA8707A, 0x5E3A42},
}};

/// 0...5 from the 32-bit FNV-1a hash of the UTF-8 bytes, so a contact keeps its colours everywhere.
[[nodiscard]] int index(const QString& id);
/// The first character of the trimmed text, upper-cased; "?" for a blank text.
[[nodiscard]] QString initial(const QString& name);

} // namespace ZVAvatarPalette

enum class ZVPresenceDot { online, busy, offline };
[[nodiscard]] ZVPresenceDot presenceDot(ZVContactStatus status);
[[nodiscard]] std::uint32_t rgb(ZVPresenceDot dot);

/// The colour of a row's second line.
enum class ZVSubTone { online, busy, dim };
[[nodiscard]] std::uint32_t rgb(ZVSubTone tone);

/// The clock and calendar of one computation. Dates are seconds since 1970.
struct ZVContactDates {
    double now = 0;
    QTimeZone zone = QTimeZone::systemTimeZone();

    /// `date` in the locale's own form of an ICU skeleton such as "dMMM".
    [[nodiscard]] QString fmt(const QString& skeleton, double date, ZVContactsLang lang) const;
    [[nodiscard]] QString day(double date, const ZVContactsText& text) const;
    /// "Today", "Yesterday", a weekday within the week, else the day and month.
    [[nodiscard]] QString recent(double date, const ZVContactsText& text) const;
};

struct ZVContactRowModel {
    QString id;
    QString name;
    QString initial;
    int palette = 0;
    ZVPresenceDot dot = ZVPresenceDot::offline;
    QString sub;
    ZVSubTone subTone = ZVSubTone::dim;
    bool canCall = false;
    QString callLabel;
    std::optional<QString> callHint;

    [[nodiscard]] static ZVContactRowModel make(const ZVContact& contact, const ZVContactsText& text,
                                                const ZVContactDates& dates);
    bool operator==(const ZVContactRowModel&) const = default;
};

struct ZVRecentTile {
    ZVContactRowModel row;
    QString when;

    [[nodiscard]] const QString& id() const { return row.id; }
    bool operator==(const ZVRecentTile&) const = default;
};

enum class ZVContactMenuItem { call, inviteByLink, remove, block };
inline constexpr std::array kAllContactMenuItems{ZVContactMenuItem::call, ZVContactMenuItem::inviteByLink,
                                                 ZVContactMenuItem::remove, ZVContactMenuItem::block};
[[nodiscard]] ZVContactsKey key(ZVContactMenuItem item);
[[nodiscard]] constexpr bool destructive(ZVContactMenuItem item) {
    return item == ZVContactMenuItem::block;
}
[[nodiscard]] constexpr bool separatorBefore(ZVContactMenuItem item) {
    return item == ZVContactMenuItem::remove;
}

enum class ZVCallSheetButton { cancel, close, callAgain };

/// Why a call was not placed.
enum class ZVCallRefusal { noKey, offline, callActive, other };
[[nodiscard]] ZVCallRefusal callRefusal(const std::exception_ptr& error);
[[nodiscard]] ZVCallRefusal callRefusal(const ZVContactsError& error);

struct ZVCallSheetModel {
    enum class Phase { ringing, ended };
    enum class Tone { dim, amber };

    QString contactID;
    QString name;
    QString initial;
    int palette = 0;
    Phase phase = Phase::ringing;
    QString stateText;
    Tone tone = Tone::dim;
    QString title;

    [[nodiscard]] bool pulsing() const { return phase == Phase::ringing; }
    [[nodiscard]] std::vector<ZVCallSheetButton> buttons() const;

    using Lookup = std::function<std::optional<ZVContact>(const QString& id)>;
    /// A refusal wins over the call; an accepted, cancelled or quietly ended call has no sheet.
    [[nodiscard]] static std::optional<ZVCallSheetModel>
    make(const std::optional<ZVOutgoingCall>& outgoing, const std::optional<std::pair<QString, ZVCallRefusal>>& refusal,
         const Lookup& contact, const ZVContactsText& text);

    bool operator==(const ZVCallSheetModel&) const = default;
};

struct ZVIncomingBannerModel {
    QString callID;
    QString fromID;
    QString name;
    QString initial;
    int palette = 0;
    QString sub;
    QString notificationSub;
    QString label;

    [[nodiscard]] static ZVIncomingBannerModel make(const ZVIncomingCall& call, const QString& appName,
                                                    const ZVContactsText& text);
    bool operator==(const ZVIncomingBannerModel&) const = default;
};

struct ZVDockMenuModel {
    struct Item {
        QString id;
        QString name;
        QString initial;
        int palette = 0;
        ZVPresenceDot dot = ZVPresenceDot::offline;
        bool operator==(const Item&) const = default;
    };

    static constexpr int maxRecents = 3;

    std::vector<Item> recents;
    QString title;
    std::optional<QString> newSession;

    bool operator==(const ZVDockMenuModel&) const = default;
};

} // namespace zv
