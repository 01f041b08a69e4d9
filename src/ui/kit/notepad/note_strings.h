#pragma once

// The notepad's texts. Its host fills them in the language of the interface.

#include "base/notes/image_prep.h"
#include "base/notes/note_vocabulary.h"

#include <QString>

#include <map>

namespace zv {

/// Of the format bar, the marker palette and the footer.
struct ZVNoteStrings {
    QString stateOn = "вкл";
    QString stateOff = "выкл";
    QString stateMixed = "частично";
    QString style = "Стиль";
    QString font = "Шрифт";
    QString textStyle = "Стиль текста";
    std::map<ZVNoteStyle, QString> styles{{ZVNoteStyle::title, "Заголовок"},
                                          {ZVNoteStyle::sub, "Подзаголовок"},
                                          {ZVNoteStyle::body, "Текст"},
                                          {ZVNoteStyle::small, "Мелкий"}};
    std::map<ZVNoteFont, QString> fonts{
        {ZVNoteFont::sf, "SF Pro"}, {ZVNoteFont::ny, "New York"}, {ZVNoteFont::mono, "Моно"}};
    std::map<ZVNoteBits, QString> bits{{ZVNoteBits::bold, "Жирный"},
                                       {ZVNoteBits::italic, "Курсив"},
                                       {ZVNoteBits::underline, "Подчёркнутый"},
                                       {ZVNoteBits::strike, "Зачёркнутый"}};
    QString marker = "Маркер";
    std::map<ZVNoteMarker, QString> markerColors{
        {ZVNoteMarker::gold, "Жёлтый"},  {ZVNoteMarker::orange, "Оранжевый"}, {ZVNoteMarker::copper, "Медный"},
        {ZVNoteMarker::red, "Красный"},  {ZVNoteMarker::pink, "Розовый"},     {ZVNoteMarker::purple, "Фиолетовый"},
        {ZVNoteMarker::blue, "Голубой"}, {ZVNoteMarker::green, "Зелёный"},    {ZVNoteMarker::gray, "Серый"}};
    QString markerNone = "Без маркера";
    QString image = "Картинка";
    QString sizeLabel = "Размер у меня";
    QString smaller = "Мельче";
    QString larger = "Крупнее";
    std::map<ZVNoteSize, QString> sizes{
        {ZVNoteSize::s, "Мелкий текст"}, {ZVNoteSize::m, "Обычный текст"}, {ZVNoteSize::l, "Крупный текст"}};
    QString more = "Экспорт";
    QString exportPDF = "Экспорт в PDF…";
    QString exportTxt = "Экспорт в .txt…";

    bool operator==(const ZVNoteStrings&) const = default;
};

/// Of the images in a note.
struct ZVNoteImageStrings {
    QString loading = "Loading";
    QString failed = "Couldn't load";
    QString retry = "Retry";
    QString waiting = "Waiting for network";
    QString mb = "MB";
    QString decimal = ".";
    QString cancel = "Cancel";
    QString sendAgain = "Send again";
    QString zoom = "Zoom";
    QString hasIt = "The other side has it";
    QString deleteImage = "Delete";
    QString tooLarge = "Картинка больше 10 МБ";
    QString unsupported = "Этот файл не картинка, которую Notepad может открыть";
    QString prepareFailed = "Не удалось подготовить картинку";
    QString resultTooLarge = "Картинка слишком большая даже после сжатия";

    /// The notice for a picture that was refused.
    [[nodiscard]] QString phrase(const ZVImageError& error) const {
        switch (error.kind) {
        case ZVImageError::tooLarge: return tooLarge;
        case ZVImageError::unsupported: return unsupported;
        case ZVImageError::encodeFailed: return prepareFailed;
        case ZVImageError::resultTooLarge: return resultTooLarge;
        }
        return {};
    }

    bool operator==(const ZVNoteImageStrings&) const = default;
};

/// Of the image viewer.
struct ZVNoteZoomStrings {
    QString zoomOut = "Zoom out";
    QString zoomIn = "Zoom in";
    QString fit = "Fit";
    QString fitHelp = "Fit to window";
    QString closeNotepad = "Close Notepad";
    QString back = "Back";

    bool operator==(const ZVNoteZoomStrings&) const = default;
};

/// The name of `key` in one of the tables above, or `fallback`.
template <typename Key>
[[nodiscard]] QString noteName(const std::map<Key, QString>& names, const Key& key, const QString& fallback) {
    const auto found = names.find(key);
    return found == names.end() ? fallback : found->second;
}

} // namespace zv
