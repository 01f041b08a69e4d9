#include "base/language/lang_audit.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace zv::ZVLangAudit {
namespace {

const QStringList keptEnglish{"Mute",           "Solo",     "Gain", "Monitor",     "Input",     "Playback", "Click",
                              "Click on / off", "Talkback", "Take", "Take mode",   "Edit mode", "Cue",      "Mix",
                              "My mix",         "Learn",    "BPM",  "Play / Stop", "In",        "Trim"};

const QStringList terms{"My Monitor Mix", "Monitor Mix", "Output", "Monitoring", "Good", "Fair", "Poor",   "DAW",
                        "MIDI",           "MMC",         "CC",     "EQ",         "Comp", "ms",   "Stable", "Beta"};

const QStringList properNames{"Logic",
                              "Vantrell Control",
                              "Vantrell Doveda",
                              "Vantrell Studio",
                              "Vantrell",
                              "VANTRELL",
                              "Studio",
                              "STUDIO",
                              "ARTIST",
                              "AirDrop",
                              "Audio MIDI Setup",
                              "Mac",
                              "macOS",
                              "Apple",
                              "Google",
                              "Notepad",
                              "PDF",
                              "SF Pro",
                              "New York",
                              "JPEG",
                              "PNG",
                              "HEIC",
                              "AirPlay",
                              "Esc",
                              "Tab",
                              "Space",
                              "Return",
                              "QR"};

/// What is printed on a PC keyboard's keys, whatever its language.
const QStringList keyNames{"Ctrl", "Alt", "Shift", "Super", "Enter", "Backspace"};

/// Accepted only as a whole label.
const QStringList labels{"Edit"};

QStringList languageNames() {
    return {nativeName(ZVLang::ru), nativeName(ZVLang::en)};
}

QStringList longestFirst(QStringList words) {
    std::stable_sort(words.begin(), words.end(),
                     [](const QString& left, const QString& right) { return left.size() > right.size(); });
    return words;
}

std::vector<QRegularExpression> acceptedWordPatterns() {
    std::vector<QRegularExpression> patterns;
    for (const QString& word : longestFirst(keptEnglish + terms + properNames + keyNames + QStringList{"talkback"})) {
        patterns.emplace_back("(?<![A-Za-z])" + QRegularExpression::escape(word) + "(?![A-Za-z])");
    }
    return patterns;
}

bool hasRussianLetter(const QString& text) {
    static const QRegularExpression russianLetter("[А-Яа-яЁё]");
    return text.contains(russianLetter);
}

QString replacingAll(QString text, const QStringList& words, const QString& replacement) {
    for (const QString& word : words) {
        if (!word.isEmpty()) text.replace(word, replacement);
    }
    return text;
}

bool isForeignInRussian(const QString& label, const QStringList& names) {
    static const auto acceptedWords = acceptedWordPatterns();
    static const QRegularExpression latinWord("[A-Za-z]{2,}");
    if (hasRussianLetter(label) || labels.contains(label.trimmed())) return false;

    QString rest = replacingAll(label, longestFirst(names), " ");
    for (const QRegularExpression& word : acceptedWords) rest.replace(word, " ");
    return rest.contains(latinWord);
}

} // namespace

bool isForeign(const QString& label, ZVLang lang, const QStringList& names) {
    if (languageNames().contains(label)) return false;
    if (lang == ZVLang::ru) return isForeignInRussian(label, names);
    return hasRussianLetter(replacingAll(label, languageNames() + names, {}));
}

} // namespace zv::ZVLangAudit
