#include "support/views/gallery.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/about.h"
#include "ui/kit/settings/devices_card.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_gain_slider.h"
#include "ui/kit/settings/settings_level.h"
#include "ui/kit/settings/settings_shell.h"
#include "ui/kit/settings/settings_status.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/kit/settings/shortcuts_view.h"
#include "ui/kit/settings/updates_card.h"

#include <QGuiApplication>

namespace zv {
namespace {

using test::constant;
using test::GalleryPage;
using Status = ZVSettingsStatus::Kind;

QWidget* shell(const GalleryPage& page, const QString& tab, std::vector<QWidget*> cards) {
    const std::vector<ZVSettingsTabItem> tabs{
        {"gen", page.text("General", "Основные"), "gearshape"},
        {"sound", page.text("Audio", "Звук"), "speaker.wave.2"},
        {"cam", page.text("Camera", "Камера"), "video"},
        {"mix", page.text("Mix", "Микс"), "slider.vertical.3"},
        {"shortcuts", page.text("Shortcuts", "Клавиши"), "keyboard"},
        {"storage", page.text("Storage", "Хранилище"), "internaldrive"},
        {"account", page.text("Account", "Аккаунт"), "person"},
        {"about", page.text("About", "О программе"), "info.circle"},
    };
    auto* view = new ZVSettingsShell(
        {page.text("Settings", "Настройки"), tabs, constant(tab), true, [cards](const QString&) { return cards; }});
    return sized(ZVSettingsMetrics::topWidth, -1, view);
}

QWidget* devicesCard(const GalleryPage& page) {
    using Pop = ZVSettingsDevicesCard::Pop;
    const QString unit = page.text(" samples", " сэмпл.");
    return new ZVSettingsDevicesCard({
        .strings = {page.text("Devices", "Устройства"), page.text("Output device", "Устройство вывода"),
                    page.text("Input device", "Устройство ввода"), page.text("Buffer size", "Размер буфера"),
                    page.text("Latency", "Задержка"), page.text("Revert", "Вернуть"), page.text("Apply", "Применить"),
                    page.text("Talkback device", "Устройство токбэка"),
                    [unit](int size) { return QString::number(size) + unit; }},
        .out = Pop{"Studio Duo USB Audio Interface Analog Stereo 1-2", {{}}},
        .inp = Pop{page.text("Duo (not connected)", "Duo (не подключено)"), {{}}, true},
        .talk = Pop{page.text("Same as input", "То же, что для ввода"), {}},
        .buffer = 128,
        .latency = page.text("7.4 ms round trip", "7,4 мс полная"),
        .hint = page.text("These changes aren’t applied yet.", "Изменения ещё не применены."),
        .enabled = true,
    });
}

QWidget* channelsCard(const GalleryPage& page, bool locked) {
    const QString listen = page.text("Listening on", "Слушаю через");
    const QString gain = page.text("Gain", "Усиление");
    const ZVStereoReading level(ZVMeterReading(-9, {}, -4), ZVMeterReading(-18));
    auto* rows = new ZVSettingsLockable(
        locked, {
                    new ZVSettingsRow(listen, {new ZVSettingsSegment(listen, constant(0),
                                                                     {{0, page.text("Headphones", "Наушники")},
                                                                      {1, page.text("Speakers", "Колонки")}})}),
                    new ZVSettingsRow(
                        page.text("Output", "Выход"),
                        {new ZVSettingsPopup<int>({.value = "1–2", .width = ZVSettingsMetrics::popupSmall}),
                         new ZVApplyMark(ZVApplyMark::State::applied, page.text("Applied", "Применено")),
                         new ZVSettingsButton({.title = page.text("Test", "Проверить"), .symbol = "speaker.wave.2"})}),
                    new ZVSettingsRow(gain, {new ZVSettingsGainSlider({gain, constant(4.5), -12, 12,
                                                                       page.text("+4.5 dB", "+4,5 дБ"), level, true})}),
                });
    const Status status = locked ? Status::locked(page.text("A take is being recorded.", "Идёт запись."))
                                 : Status::lost(page.text("Duo was disconnected.", "Устройство Duo отключено."),
                                                page.text("Retry", "Повторить"));
    return new ZVSettingsCard({page.text("Channels", "Каналы"), page.text("What goes where", "Что куда идёт")},
                              {rows, new ZVSettingsStatus(status)});
}

QWidget* otherControls(const GalleryPage& page) {
    const QString name = page.text("Name", "Имя");
    const auto words = [&page](ZVSettingsLevel::Word word) {
        return word == ZVSettingsLevel::Word::good ? page.text("Good", "Хорошо") : page.text("Too loud", "Громко");
    };
    return new ZVSettingsCard(
        {page.text("Controls", "Элементы"),
         page.text("Every state that a row can show", "Все состояния строки"),
         {},
         true},
        {
            new ZVSettingsRow(page.text("Mirror", "Зеркально"),
                              {new ZVSettingsSwitch("", constant(true)), new ZVSettingsSwitch("", constant(false)),
                               new ZVSettingsSwitch("", constant(true), false),
                               new ZVSettingsCheck(name, constant(false)),
                               new ZVSettingsCheck("", constant(true), true, false)}),
            new ZVSettingsRow(
                page.text("Between takes", "Между дублями"), {.alignTop = true},
                {new ZVSettingsRadioList("", constant(0),
                                         {{0, page.text("Always", "Всегда"),
                                           page.text("While the microphone is on", "Пока включён микрофон")},
                                          {1, page.text("Push to talk", "По кнопке"),
                                           page.text("While you hold the key", "Пока вы держите клавишу")}})}),
            new ZVSettingsRow(page.text("Key", "Клавиша"),
                              {new ZVKeyField({.text = "Ctrl+K"}),
                               new ZVKeyField({.text = page.text("Press a key…", "Ждём клавишу…"), .recording = true}),
                               new ZVSettingsButton({.title = page.text("Playing…", "Звучит…"), .active = true})}),
            new ZVSettingsRow(name, {new ZVSettingsAvatar(page.text("A", "А")),
                                     new ZVSettingsTextField("", constant(page.text("Ada", "Ада")), "", 150),
                                     new ZVSettingsTextField("", constant(QString()), name, 150)}),
            new ZVSettingsRow(page.text("Level", "Уровень"), {new ZVSettingsLevelBar(-14.0, "", words)}),
            new ZVSettingsIndented(new ZVSettingsLevelBar(0.0, "", words)),
            new ZVSettingsRow(page.text("Mono", "Моно"),
                              {new ZVSettingsStereoMeter(ZVStereoReading(ZVMeterReading(-10)), 240, true),
                               new ZVApplyMark(ZVApplyMark::State::applying, page.text("Applying…", "Применяем…")),
                               new ZVApplyMark(ZVApplyMark::State::failed, "")}),
            new ZVSettingsWarnBox(page.text(
                "Duo isn’t connected. Talkback is using the recording input until it comes back, so the producer still hears you.",
                "Устройство Duo не подключено. Пока оно не вернётся, токбэк идёт со входа для записи, и продюсер вас слышит.")),
            new ZVSettingsNow(page.text("Now", "Сейчас"),
                              page.text("Duo · buffer 128 (2.7 ms)", "Duo · буфер 128 (2,7 мс)"), true),
            new ZVSettingsStatus(Status::ok(page.text("Audio is working", "Звук работает"))),
            new ZVSettingsStatus(Status::warn(page.text("This disk isn’t encrypted.", "Этот диск не зашифрован."))),
            new ZVSettingsStatus(Status::idle(page.text("Audio is stopped.", "Звук остановлен."))),
        });
}

QWidget* shortcutsEditor(const GalleryPage& page) {
    const ZVShortcutsStrings strings{
        page.text("Search actions or keys", "Поиск по действиям и клавишам"),
        page.text("Reset all", "Сбросить все"),
        page.text("Click a key to change it.", "Нажмите на сочетание, чтобы изменить его."),
        page.text("Action", "Действие"),
        page.text("Works", "Работает"),
        page.text("Key", "Клавиша"),
        page.text("Everywhere", "Везде"),
        page.text("In the app", "В приложении"),
        page.text("Press a key…", "Ждём клавишу…"),
        page.text("Replace", "Заменить"),
        page.text("Cancel", "Отмена"),
        page.text("Press another key, or Esc to cancel.", "Нажмите другую клавишу или Esc для отмены."),
        "",
        "",
        "—"};
    const std::vector<ZVShortcutGroupModel> groups{
        {"talk",
         page.text("Talk", "Разговор"),
         {{"talk", page.text("Talk", "Говорить"), page.text("Hold to talk", "Удерживайте"), true, "Tab"},
          {"mic", page.text("Microphone on or off", "Включить или выключить микрофон"), {}, false, "A"},
          {"click", page.text("Click", "Клик"), {}, false, "Ctrl+Shift+K", false, true}}},
        {"session",
         page.text("Session", "Сессия"),
         {{"settings", page.text("Settings", "Настройки"), {}, false, "Ctrl+,", true},
          {"leave", page.text("Leave", "Выйти")}}},
    };
    return new ZVShortcutsView(
        {strings, groups, constant(QString()), QString("mic"),
         ZVShortcutConflict{
             "mic", page.text("Tab is already used for “Talk”.", "Tab уже назначено действию «Говорить»."), true}});
}

QWidget* updatesCard(GalleryPage& page, const ZVUpdatesLine& line, bool automatic) {
    auto& state = page.keep<ZVUpdatesState>();
    state.line = line;
    state.autoCheck = automatic;
    return new ZVUpdatesCard(
        state, ZVUpdatesStrings{.title = page.text("Updates", "Обновления"),
                                .channel = page.text("Channel", "Канал"),
                                .stable = page.text("Stable", "Стабильный"),
                                .beta = page.text("Beta", "Бета"),
                                .hintStable = page.text("Tested versions, best for real sessions.",
                                                        "Проверенные версии для рабочих сессий."),
                                .automatically = page.text("Automatically", "Автоматически"),
                                .check = page.text("Check for updates", "Проверять обновления"),
                                .install = page.text("Download and install them", "Загружать и устанавливать их"),
                                .note = page.text("An update is never installed during a session.",
                                                  "Во время сессии обновления не устанавливаются."),
                                .checkNow = page.text("Check now", "Проверить сейчас"),
                                .checking = page.text("Checking…", "Проверяем…"),
                                .checkedOn = page.text("Last checked {d}", "Проверено {d}"),
                                .localeID = page.text("en", "ru")});
}

GALLERY_PAGE(Settings, Audio) {
    page.section("Devices and channels; the other controls",
                 {shell(page, "sound", {devicesCard(page), channelsCard(page, false), channelsCard(page, true)}),
                  shell(page, "gen", {otherControls(page)})});
}

GALLERY_PAGE(Settings, ShortcutsAndAbout) {
    QGuiApplication::setWindowIcon(symbolIcon("record.circle", ZVVantrell::copper, 48));
    page.section("Shortcuts; about",
                 {shell(page, "shortcuts", {shortcutsEditor(page)}),
                  shell(page, "about",
                        {new ZVAboutHeader("ZOLVANE", page.text("Version 1.0", "Версия 1.0")),
                         updatesCard(page, ZVUpdatesLine::checked(1'700'000'000), true),
                         updatesCard(page, ZVUpdatesLine::checking(), false),
                         new ZVAboutLink(page.text("Privacy policy", "Политика конфиденциальности"), QUrl())})});
}

} // namespace
} // namespace zv
