#include "ui/kit/notepad/note_text.h"

#include "ui/kit/design/font.h"

#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zv::ZVNoteText {
namespace {

struct StyleRules {
    double size;
    QFont::Weight weight;
    double lineSpacing;
    double spaceBefore;
    double kern;
    ZVRGB color;
};

StyleRules rulesOf(ZVNoteStyle style) {
    switch (style) {
    case ZVNoteStyle::title: return {26, QFont::Normal, 3, 6, 0, ZVVantrell::text};
    case ZVNoteStyle::sub: return {14, QFont::DemiBold, 3, 6, 0.6, subColor};
    case ZVNoteStyle::small: return {13, QFont::Normal, 5, 0, 0, ZVVantrell::textDim};
    case ZVNoteStyle::body: break;
    }
    return {17, QFont::Normal, 8, 0, 0, ZVVantrell::text};
}

/// Without the line feed.
int endOf(const QTextBlock& block) {
    return block.position() + block.length() - 1;
}

void styleParagraph(ZVNoteDocument& document, const QTextBlock& block, ZVNoteStyle style, double zoom) {
    const StyleRules rules = rulesOf(style);
    QTextBlockFormat spacing;
    spacing.setLineHeight(std::round(rules.lineSpacing * zoom), QTextBlockFormat::LineDistanceHeight);
    spacing.setTopMargin(std::round(rules.spaceBefore * zoom));
    QTextCharFormat letters;
    letters.setFont(font(style, ZVNoteFont::sf, {}, zoom), QTextCharFormat::FontPropertiesSpecifiedOnly);
    letters.setForeground(rules.color.color());

    QTextCursor cursor(block);
    cursor.setBlockFormat(spacing);
    cursor.setBlockCharFormat(letters);
    document.resetFormat(block.position(), endOf(block), letters);
}

QTextCharFormat decorationOf(const ZVNoteRun& run, const std::map<int, QString>& names) {
    QTextCharFormat format;
    if (run.bits.contains(ZVNoteBits::underline)) format.setFontUnderline(true);
    if (run.bits.contains(ZVNoteBits::strike)) format.setFontStrikeOut(true);
    if (run.marker) {
        format.setProperty(markerKey, zvrgb(*run.marker).color());
        format.setForeground(markerInk.color());
        const QString name = noteName(names, run.markerSite, {});
        if (!name.isEmpty()) format.setProperty(markerNameKey, name);
    }
    return format;
}

/// By UTF-16 offset, in [from, to). Just after a keystroke the format still has the positions from before it; an
/// image that it lists then stays on its character, rather than collapse and take the scroll position with it.
std::map<int, ZVNoteImageRef> placeImages(const ZVNoteDocument& document, const QString& text,
                                          const ZVNoteFormat& format, int from, int to) {
    std::map<int, ZVNoteImageRef> placed;
    for (int offset = std::max(from, 0); offset < std::min(to, int(text.size())); ++offset) {
        if (text[offset] != QChar::ObjectReplacementCharacter) continue;
        const auto listed = format.images.find(ZVNotePos::scalar(text, offset));
        const auto before = document.attachment(offset);
        const auto isBefore = [&before](const auto& entry) { return entry.second == before->ref; };
        if (listed != format.images.end()) {
            placed[offset] = listed->second;
        } else if (before && std::ranges::any_of(format.images, isBefore)) {
            placed[offset] = before->ref;
        }
    }
    return placed;
}

/// From scalars to UTF-16 offsets; without a surrogate in the text, a count of the one is the other.
std::function<int(int)> utf16Of(const QString& text) {
    if (std::none_of(text.begin(), text.end(), [](QChar unit) { return unit.isSurrogate(); }))
        return [](int scalar) { return scalar; };
    return [&text](int scalar) { return ZVNotePos::utf16(text, scalar); };
}

} // namespace

double size(ZVNoteStyle style) {
    return rulesOf(style).size;
}

QFont font(ZVNoteStyle style, ZVNoteFont face, ZVNoteBits bits, double zoom) {
    const StyleRules rules = rulesOf(style);
    const double pointSize = bits.size() == ZVNoteSize::m ? rules.size : points(bits.size());
    QFont font = Font{zoom * pointSize, bits.contains(ZVNoteBits::bold) ? QFont::Bold : rules.weight, rules.kern};
    if (face == ZVNoteFont::mono) {
        font.setFamilies({monoFamily});
    } else if (face == ZVNoteFont::ny || style == ZVNoteStyle::title) {
        font.setFamilies({serifFamily});
    }
    font.setItalic(bits.contains(ZVNoteBits::italic));
    if (style == ZVNoteStyle::sub) font.setCapitalization(QFont::SmallCaps);
    return font;
}

void restyle(ZVNoteDocument& document, const ZVNoteFormat& format, double zoom, const std::map<int, QString>& names,
             const std::optional<ZVNoteImageHost>& images) {
    restyle(document, format, zoom, names, images, 0, document.characterCount());
}

void restyle(ZVNoteDocument& document, const ZVNoteFormat& format, double zoom, const std::map<int, QString>& names,
             const std::optional<ZVNoteImageHost>& images, int from, int to) {
    const QString text = document.text();
    const QTextBlock first = document.findBlock(std::clamp(from, 0, int(text.size())));
    const QTextBlock last = document.findBlock(std::clamp(std::max(from, to - 1), 0, int(text.size())));
    const int spanFrom = first.position();
    const int spanTo = endOf(last);
    const auto placed = placeImages(document, text, format, spanFrom, spanTo);
    const auto utf16 = utf16Of(text);

    QTextCursor batch(&document);
    batch.beginEditBlock();
    for (QTextBlock block = first; block.isValid() && block.position() <= last.position(); block = block.next()) {
        styleParagraph(document, block, format.style(block.blockNumber()), zoom);
    }
    for (const ZVNoteRun& run : format.runs) {
        const int runFrom = std::max(utf16(run.from), spanFrom);
        const int runTo = std::min(utf16(run.to), spanTo);
        if (runFrom >= runTo) continue;
        for (QTextBlock block = document.findBlock(runFrom); block.isValid() && block.position() < runTo;
             block = block.next()) {
            QTextCharFormat piece = decorationOf(run, names);
            piece.setFont(font(format.style(block.blockNumber()), run.font, run.bits, zoom),
                          QTextCharFormat::FontPropertiesSpecifiedOnly);
            document.select(std::max(runFrom, block.position()), std::min(runTo, endOf(block))).mergeCharFormat(piece);
        }
    }
    for (const auto& [offset, ref] : placed) {
        if (images) document.select(offset, offset + 1).mergeCharFormat(ZVNoteImageAttachment{ref, *images}.format());
    }
    batch.endEditBlock();
}

std::unique_ptr<ZVNoteDocument> attributed(const QString& text, const ZVNoteFormat& format, double zoom,
                                           const std::map<int, QString>& names,
                                           const std::optional<ZVNoteImageHost>& images) {
    auto document = std::make_unique<ZVNoteDocument>();
    document->replace(0, 0, text);
    restyle(*document, format, zoom, names, images);
    return document;
}

} // namespace zv::ZVNoteText
