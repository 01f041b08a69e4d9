#include "ui/kit/design/scribble.h"

#include "runtime/text.h"
#include "ui/kit/design/plain_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace zv {
namespace {

constexpr Font kNameFont{ZVScribble::fontSize};

/// One character of a name that is being shortened.
struct Letter {
    QString c;
    int word;
    bool first;
    bool last;
};

using RemovalRule = std::function<bool(const Letter&)>;

UChar32 firstScalar(const QString& character) {
    return static_cast<UChar32>(character.toUcs4().value(0));
}

bool isWhiteSpace(const QString& character) {
    return u_isUWhiteSpace(firstScalar(character));
}

bool isSeparator(const QString& character) {
    return isWhiteSpace(character) || (character.size() == 1 && QStringView(u"-–—_./·,").contains(character[0]));
}

bool isLetterOrNumber(const QString& character) {
    const UChar32 scalar = firstScalar(character);
    return u_isUAlphabetic(scalar) || u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLowerCase(const QString& character) {
    if (scalarCount(character) == 1) return u_isULowercase(firstScalar(character));
    return character == character.toLower() && character != character.toUpper();
}

bool isVowel(const QString& character) {
    constexpr QStringView vowels = u"aeiouàáâãäåæèéêëìíîïòóôõöøùúûüœаеёиоуыэюяєіїў";
    const QString composed = character.normalized(QString::NormalizationForm_C);
    return composed.size() == 1 && vowels.contains(composed[0]);
}

QStringList wordsOf(const QString& text, bool (*separates)(const QString&)) {
    QStringList words{QString()};
    for (const QString& character : graphemes(text)) {
        if (separates(character)) {
            words << QString();
        } else {
            words.back() += character;
        }
    }
    words.removeAll(QString());
    return words;
}

std::vector<Letter> lettersOf(const QStringList& words) {
    std::vector<Letter> letters;
    for (int word = 0; word < words.size(); ++word) {
        QStringList characters = graphemes(words[word]);
        const QString capital = characters[0].toUpper();
        if (graphemeCount(capital) == 1) characters[0] = capital;
        for (int index = 0; index < characters.size(); ++index) {
            letters.push_back({characters[index], word, index == 0, index == characters.size() - 1});
        }
    }
    return letters;
}

/// What a name can best spare comes first: signs, then the later words' small letters, vowels before the rest.
std::vector<RemovalRule> removalRules(int wordCount) {
    std::vector<RemovalRule> rules{[](const Letter& letter) { return !isLetterOrNumber(letter.c); }};
    for (int word = wordCount - 1; word >= 0; --word) {
        const auto small = [word](const Letter& letter) {
            return letter.word == word && !letter.first && isLowerCase(letter.c);
        };
        rules.emplace_back(
            [small](const Letter& letter) { return small(letter) && !letter.last && isVowel(letter.c); });
        rules.emplace_back(small);
    }
    rules.emplace_back([](const Letter&) { return true; });
    return rules;
}

QString textOf(const std::vector<Letter>& letters) {
    QString text;
    for (const Letter& letter : letters) text += letter.c;
    return text;
}

} // namespace

int ZVScribble::width(const QString& text, double size) {
    return Font{size}.width(text);
}

QString ZVScribble::full(const QString& name) {
    return wordsOf(name, isWhiteSpace).join(' ');
}

QString ZVScribble::voiceOver(const QString& name) {
    return full(name);
}

bool ZVScribble::isEmoji(const QString& character) {
    constexpr UChar32 kEmojiSelector = 0xFE0F;
    constexpr UChar32 kZeroWidthJoiner = 0x200D;
    return std::ranges::any_of(character.toUcs4(), [](UChar32 scalar) {
        return u_hasBinaryProperty(scalar, UCHAR_EMOJI_PRESENTATION) ||
               (scalar > 0xFF && u_hasBinaryProperty(scalar, UCHAR_EMOJI)) || scalar == kEmojiSelector ||
               scalar == kZeroWidthJoiner;
    });
}

QString ZVScribble::clean(const QString& name) {
    const QString plain = full(name);
    QStringList characters = graphemes(plain);
    characters.removeIf(isEmoji);
    const QString stripped = full(characters.join(QString()));
    return stripped.isEmpty() ? plain : stripped;
}

QString ZVScribble::shorten(const QString& name, const std::function<bool(const QString&)>& fits) {
    QString cleaned = clean(name);
    if (cleaned.isEmpty() || fits(cleaned)) return cleaned;
    const QStringList words = wordsOf(cleaned, isSeparator);
    if (words.isEmpty()) return cleaned;

    std::vector<Letter> letters = lettersOf(words);
    if (fits(textOf(letters))) return textOf(letters);
    for (const RemovalRule& removes : removalRules(static_cast<int>(words.size()))) {
        for (auto position = std::ssize(letters) - 1; position >= 1; --position) {
            if (!removes(*(letters.begin() + position))) continue;
            letters.erase(letters.begin() + position);
            if (fits(textOf(letters))) return textOf(letters);
        }
    }
    return textOf(letters);
}

QString ZVScribble::fit(const QString& name, double room) {
    return shorten(name, [room](const QString& candidate) { return width(candidate) <= room; });
}

std::optional<std::pair<QString, QString>> ZVScribble::split(const QString& name) {
    const QStringList words = clean(name).split(' ', Qt::SkipEmptyParts);
    std::optional<std::pair<QString, QString>> best;
    int bestCost = 0;
    for (qsizetype cut = 1; cut < words.size(); ++cut) {
        const std::pair halves{words.first(cut).join(' '), words.sliced(cut).join(' ')};
        const int cost = std::max(width(halves.first), width(halves.second));
        if (best && cost >= bestCost) continue;
        best = halves;
        bestCost = cost;
    }
    return best;
}

bool ZVScribble::prefersTwoLines(const QString& name, double room) {
    const auto halves = split(name);
    return width(clean(name)) > room && halves && width(halves->first) <= room && width(halves->second) <= room;
}

QStringList ZVScribble::lines(const QString& name, double room, int rows) {
    const auto halves = rows > 1 && width(clean(name)) > room ? split(name) : std::nullopt;
    if (!halves) return {fit(name, room)};
    return {fit(halves->first, room), fit(halves->second, room)};
}

std::optional<QString> ZVScribble::tooltip(const QString& name, double room, int rows) {
    if (lines(name, room, rows).join(' ') == full(name)) return std::nullopt;
    return full(name);
}

double ZVScribble::nameWidth(double strip) {
    return strip - 2 * sidePad;
}

int ZVScribble::rows(ZVScribbleStyle style, const QStringList& names, double nameWidth) {
    if (style != ZVScribbleStyle::twoWhenWhole) return style == ZVScribbleStyle::twoLines ? 2 : 1;
    return std::ranges::any_of(names, [nameWidth](const QString& name) { return prefersTwoLines(name, nameWidth); })
               ? 2
               : 1;
}

ZVScribbleLabel::ZVScribbleLabel(LiveText name, Live<int> rows, Live<ZVRGB> color, QWidget* parent)
    : View(parent), name_(std::move(name)), rows_(std::move(rows)), color_(std::move(color)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::StaticText});
    setDisabledOpacity(kDisabledOpacity);
    follow(color_);
    observe(this, [this] {
        setFixedHeight((rows_() < 2 ? 1 : 2) * kNameFont.lineHeight());
        setAccessibleName(ZVScribble::voiceOver(name_()));
        refit();
    });
}

void ZVScribbleLabel::refit() {
    const double room = ZVScribble::nameWidth(width());
    lines_ = ZVScribble::lines(name_(), room, rows_());
    setHelp(this, ZVScribble::tooltip(name_(), room, rows_()).value_or(QString()));
    update();
}

void ZVScribbleLabel::resizeEvent(QResizeEvent*) {
    refit();
}

void ZVScribbleLabel::paint(QPainter& painter) {
    const double lineHeight = kNameFont.lineHeight();
    QRectF line(0, (height() - lineHeight * static_cast<double>(lines_.size())) / 2, width(), lineHeight);
    for (const QString& text : std::as_const(lines_)) {
        paintText(painter, line, text, kNameFont, color_());
        line.translate(0, lineHeight);
    }
}

} // namespace zv
