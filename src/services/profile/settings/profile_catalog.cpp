#include "services/profile/settings/profile_catalog.h"

namespace zv::ZVProfileCatalog {
namespace {

Row synced(const char* app, const char* setting, const char* kind) {
    return {app, setting, QString(kind) + '/' + app, true, "настройка пользователя, а не Mac"};
}

Row local(const char* app, const char* setting, const char* reason) {
    return {app, setting, "—", false, reason};
}

} // namespace

const Keys& studioSyncedKeys() {
    static const Keys keys{"viewMode",  "talkbackKey",    "takeKey",      "miniBehavior", "miniKey",
                           "miniVideo", "defaultMicMode", "producerName", "metersPre",    "punchComp",
                           "takeMode",  "shortcuts",      "language"};
    return keys;
}

const Keys& studioLocalKeys() {
    static const Keys keys{
        "midi",           "monitorOutChain", "talkMicChain",       "monitorOutUID",  "monitorOutName", "monitorOutPair",
        "monitorBuffer",  "talkMicUID",      "talkMicName",        "talkMicChannel", "talkGainDB",     "hearSelf",
        "monDim",         "monDimDb",        "liveLevel",          "liveDb",         "hearPerformer",  "soundPanelOpen",
        "soundPanelMine", "textOpen",        "selfCorner",         "selfBig",        "selfHidden",     "netHintMuted",
        "logicProject",   "producerPhoto",   "producerNameUnsent", "cameraID",       "mirrorSelf",     "welcomeSeen",
        "quickHelp",      "shareFace"};
    return keys;
}

const Keys& studioOwnRecordKeys() {
    static const Keys keys{"fxPresets", "mineMix", "mineFxPresets"};
    return keys;
}

const Keys& artistSyncedKeys() {
    static const Keys keys{"showNumbers", "talkKey", "shortcuts", "name", "metersPre", "language"};
    return keys;
}

const Keys& artistLocalKeys() {
    static const Keys keys{"photo",   "cameraID",   "showSelf",     "mirror",         "settingsTab",
                           "bbLimit", "noteZoom",   "netHintMuted", "textPanelWidth", "selfCorner",
                           "selfBig", "selfHidden", "audioDevices", "faceCorner"};
    return keys;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        synced(studioID, "вид (viewMode)", settingsKind),
        synced(studioID, "talk key", settingsKind),
        synced(studioID, "Mini: поведение, сочетание, видео", settingsKind),
        synced(studioID, "Default Mode (defaultMicMode)", settingsKind),
        synced(studioID, "имя продюсера", settingsKind),
        synced(studioID, "пресеты 1·2·3 микса артиста", fxPresetsKind),
        synced(studioID, "пресеты 1·2·3 «моего микса»", fxPresetsMineKind),
        synced(studioID, "«мой микс» (mine.*)", mineMixKind),
        synced(studioID, "Meters Pre | Post (metersPre)", settingsKind),
        synced(studioID, "язык интерфейса (language)", settingsKind),
        synced(artistID, "язык интерфейса (language)", settingsKind),
        synced(studioID, "Mix / Rec: Take mode и Compensate punch-in (takeMode, punchComp)", settingsKind),
        local(studioID, "MIDI-привязка talk", "привязана к железу этого Mac"),
        local(studioID, "монитор: выход, пара, буфер; микрофон talkback и канал",
              "звуковая карта, входы/выходы, буфер — свои на каждом Mac"),
        local(studioID, "«{имя} у меня» (liveLevel/liveDb), hearPerformer", "уровень на конкретной звуковой карте"),
        local(studioID, "панель звука открыта / «моя», панель текста открыта", "состояние окна"),
        local(studioID, "угол, размер и скрытие своей камеры «Вы»", "раскладка окна"),
        local(studioID, "подсказка про сеть («больше не показывать»)", "подсказка про сеть конкретного Mac"),
        local(studioID, "папка проекта Logic", "путь на этом Mac"),
        local(studioID, "камера (cameraID), «как в зеркале» (mirrorSelf), Welcome показан (welcomeSeen)",
              "зависят от камеры и входа на этом Mac"),
        local(studioID, "кружок лица при показе экрана (shareFace)", "зависит от камеры этого Mac"),
        local(artistID, "угол кружка лица продюсера (faceCorner)", "раскладка окна"),
        local(studioID, "фото продюсера (producerPhoto)",
              "аватар — отдельная задача, хранение на сервере аккаунтов (решение 23.11)"),
        local(studioID, "ширина панели текста, позиции окон, размер кеша дублей, сами дубли",
              "позиции окон, кеш и дубли остаются на Mac"),
        synced(artistID, "«показывать цифры» (showNumbers)", settingsKind),
        synced(artistID, "Meters Pre | Post (metersPre)", settingsKind),
        synced(artistID, "клавиши (shortcuts)", settingsKind),
        synced(artistID, "имя артиста", settingsKind),
        synced(artistID, "пресеты 1·2·3", fxPresetsKind),
        local(artistID, "звуковая карта, входы/выходы, буфер (PerformerAudio)", "свои на каждом Mac"),
        local(artistID, "камера (cameraID), «показывать себя», «как в зеркале»", "зависят от камеры этого Mac"),
        local(artistID,
              "угол, размер и скрытие своей камеры, вкладка окна настроек, ширина панели текста, «Размер у меня»",
              "раскладка окна"),
        local(artistID, "предел ящика (bbLimit)", "зависит от диска этого Mac"),
        local(artistID, "подсказка про сеть", "подсказка про сеть конкретного Mac"),
        local(artistID, "фото артиста (photo)",
              "аватар — отдельная задача, хранение на сервере аккаунтов (решение 23.11)"),
    };
    return table;
}

} // namespace zv::ZVProfileCatalog
