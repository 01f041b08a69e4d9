#include "support/views/gallery.h"
#include "support/views/still_contacts.h"
#include "ui/kit/contacts/contacts_views.h"

namespace zv {
namespace {

using test::GalleryPage;
using test::person;

// 2025-01-31 18:04:05 UTC.
constexpr double kNow = 1738346645;
constexpr double kDay = 86400;

using StillSource = test::StillContacts;

std::shared_ptr<StillSource> people(const GalleryPage& page) {
    auto source = std::make_shared<StillSource>();
    source->list = {
        person("u-mira", page.text("Mira Castell", "Мира Кастель"), ZVContactStatus::online, kNow - 3600),
        person("u-jonas", page.text("Jonas Weber", "Йонас Вебер"), ZVContactStatus::inSession, kNow - kDay),
        person("u-lena", page.text("Lena Ortiz", "Лена Ортис"), ZVContactStatus::offline, kNow - 9 * kDay),
        person("u-theo", page.text("Theo Marchetti-Lindqvist", "Теодор Маркетти-Линдквист"), ZVContactStatus::offline),
        person("u-ana", page.text("ana", "аня"), ZVContactStatus::online, kNow - 3 * kDay),
    };
    return source;
}

ZVContactsScreen& screenOf(GalleryPage& page, std::shared_ptr<StillSource> source, ZVContactsRole role) {
    auto& screen = page.keep<ZVContactsScreen>(
        source, role, ZVContactsText{page.russian ? ZVLang::ru : ZVLang::en},
        std::make_shared<ZVCallSoundRouter>(std::make_shared<test::SilentSounds>()),
        [](const ZVContact&) { return nullptr; }, [] { return nullptr; }, [] { return QString(); });
    screen.dates = [] { return ZVContactDates{kNow, QTimeZone::utc()}; };
    return screen;
}

QWidget* framed(QWidget* content, int width, int height) {
    auto* panel = new Panel(Plate{12, ZVRGB(0x15100E), CX::menuStroke}, column({}, {content}));
    panel->setFixedSize(width, height);
    return panel;
}

GALLERY_PAGE(Contacts, StartView) {
    auto artistSource = people(page);
    artistSource->ringing = {
        ZVIncomingCall{.callID = "k1", .fromID = "u-mira", .fromName = artistSource->list[0].name}};
    auto& artist = screenOf(page, artistSource, ZVContactsRole::artist);
    auto& link = page.keep<Observable<QString>>();
    page.section(page.text("Performer, with a call coming in", "Исполнитель, входящий звонок"),
                 {framed(new ZVContactsStartView(
                             artist, new ZVArtistLead([&artist] { return artist.text.get(); }, bindTo(link), [] {})),
                         820, 520)});

    auto studioSource = people(page);
    ZVOutgoingCall call;
    call.to = "u-ana";
    call.state = ZVCallState::ringing;
    studioSource->placed = call;
    auto& studio = screenOf(page, studioSource, ZVContactsRole::studio);
    page.section(
        page.text("Studio, calling", "Студия, идёт вызов"),
        {framed(new ZVContactsStartView(studio, new ZVStudioLead([&studio] { return studio.text.get(); }, [] {})), 820,
                640)});
}

GALLERY_PAGE(Contacts, CallParts) {
    auto source = people(page);
    auto& screen = screenOf(page, source, ZVContactsRole::artist);
    const auto sheet = [&](ZVCallState state, std::optional<ZVContactsError> failure = {}) {
        ZVOutgoingCall call;
        call.to = "u-theo";
        call.state = state;
        call.failure = failure;
        const auto model = *ZVCallSheetModel::make(
            call, {},
            [&](const QString& id) -> std::optional<ZVContact> {
                for (const auto& entry : source->list) {
                    if (entry.id == id) return entry;
                }
                return std::nullopt;
            },
            screen.text.get());
        return framed(new ZVCallSheetView(model, screen), 380, 380);
    };
    page.section(page.text("Call sheet", "Окно звонка"),
                 {sheet(ZVCallState::ringing), sheet(ZVCallState::declined),
                  sheet(ZVCallState::ended, ZVContactsError(ZVContactsError::Kind::noKey))});
    const auto banner =
        ZVIncomingBannerModel::make({.callID = "k1", .fromID = "u-theo", .fromName = source->list[3].name},
                                    appName(ZVContactsRole::artist), screen.text.get());
    page.section(page.text("Incoming call and contact menu", "Входящий звонок и меню контакта"),
                 {new ZVIncomingBannerView(banner, screen), new ZVContactMenuView("u-theo", screen)});

    auto* popover = new ZVContactsPopover(screen);
    page.section(page.text("Header button and its pop-over", "Кнопка в заголовке и её окно"),
                 {new ZVContactsHeaderButton(screen), popover});
    const auto circle = [](double scale) {
        auto* made = new ZVCallCircle(true, 28, 13, [] { return QString("Call"); }, [] { return std::nullopt; }, [] {});
        made->setFaceScale(scale);
        return made;
    };
    page.section(page.text("A recent tile's call, growing in and shown", "Звонок с плитки, появляется и показан"),
                 {circle(0.8), circle(1)});
    auto& disabled = screenOf(page, source, ZVContactsRole::artist);
    disabled.callsEnabled = false;
    page.section(page.text("Rows, calls not yet available", "Строки, звонки пока недоступны"),
                 {framed(new ZVContactsStartView(disabled, new View), 820, 400)});
}

} // namespace
} // namespace zv
