#include "ui/kit/notepad/note_export.h"

#include "ui/kit/notepad/note_layout.h"
#include "ui/kit/notepad/note_text.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPdfWriter>

#include <algorithm>
#include <vector>

namespace zv::ZVNoteText {
namespace {

constexpr double kMargin = 56;
constexpr QRectF kTextArea = pageA4.adjusted(kMargin, kMargin, -kMargin, -kMargin);
constexpr int kPointsPerInch = 72;

void removeMissingImages(ZVNoteDocument& document) {
    for (int offset = document.length() - 1; offset >= 0; --offset) {
        if (document.characterAt(offset) != QChar::ObjectReplacementCharacter) continue;
        const auto image = document.attachment(offset);
        const bool ready = image && image->host.state(image->ref.id).kind == ZVImageState::Kind::ready;
        if (!ready) document.replace(offset, offset + 1, {});
    }
}

QColor pdfColor(const QColor& onScreen) {
    if (onScreen == ZVVantrell::textDim.color()) return QColor::fromRgbF(0.35F, 0.35F, 0.35F);
    if (onScreen == subColor.color()) return ZVVantrell::copper;
    return QColor::fromRgbF(0.08F, 0.08F, 0.08F);
}

/// The print typefaces, where they are installed.
QFont pdfFont(QFont font) {
    const QString onScreen = font.families().value(0);
    const QString family = onScreen == monoFamily ? "Menlo" : onScreen == serifFamily ? "Georgia" : "Helvetica Neue";
    if (QFontDatabase::hasFamily(family)) font.setFamilies({family});
    if (font.weight() >= QFont::DemiBold) font.setWeight(QFont::Bold);
    return font;
}

void restyleForPrint(ZVNoteDocument& document) {
    std::vector<std::pair<NoteSpan, QTextCharFormat>> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            pieces.push_back({{fragment.position(), fragment.position() + fragment.length()}, fragment.charFormat()});
        }
    }
    for (auto& [span, format] : pieces) {
        format.setFont(pdfFont(format.font()), QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setForeground(pdfColor(format.foreground().color()));
        document.select(span.from, span.to).setCharFormat(format);
    }
}

std::span<const NoteLine> firstPageOf(std::span<const NoteLine> lines) {
    std::vector<QRectF> rects;
    rects.reserve(lines.size());
    for (const NoteLine& line : lines) rects.push_back(line.rect);
    return lines.first(linesOnFirstPage(rects, kTextArea.height()));
}

void drawPage(QPainter& painter, const ZVNoteLayoutManager& layout, std::span<const NoteLine> lines) {
    const double top = lines.front().rect.top();
    const double scale = std::min(1.0, kTextArea.height() / (lines.back().rect.bottom() - top));
    painter.fillRect(pageA4, Qt::white);
    painter.save();
    painter.translate(kTextArea.topLeft());
    painter.scale(scale, scale);
    painter.translate(0, -top);
    layout.draw(painter, lines);
    painter.restore();
}

} // namespace

std::size_t linesOnFirstPage(std::span<const QRectF> lines, double pageHeight) {
    if (lines.empty()) return 0;
    const double bottom = lines.front().top() + pageHeight;
    const auto fits = [bottom](const QRectF& line) { return line.bottom() <= bottom; };
    return static_cast<std::size_t>(std::find_if_not(lines.begin() + 1, lines.end(), fits) - lines.begin());
}

QString fileName(const QString& title, bool pdf) {
    const QString name = QString(title).replace('/', '_').replace(':', '_').replace('\\', '_').trimmed();
    return (name.isEmpty() ? "Notepad" : name) + (pdf ? ".pdf" : ".txt");
}

QByteArray txt(const QString& text) {
    return QString(text).remove(QChar::ObjectReplacementCharacter).toUtf8();
}

QByteArray pdf(const QString& text, const ZVNoteFormat& format, const QString& title,
               const std::optional<ZVNoteImageHost>& images) {
    std::optional<ZVNoteImageHost> forPrint = images;
    if (forPrint) forPrint->plain = true;
    const auto document = attributed(text, format, 1, {}, forPrint);
    removeMissingImages(*document);
    restyleForPrint(*document);
    document->setTextWidth(kTextArea.width());

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QPdfWriter writer(&output);
    writer.setTitle(title);
    writer.setResolution(kPointsPerInch);
    writer.setPageLayout({QPageSize(QPageSize::A4), QPageLayout::Portrait, {}});
    QPainter painter;
    if (!painter.begin(&writer)) return {};

    const ZVNoteLayoutManager layout(*document);
    auto rest = layout.lines();
    // A closing line feed must not cost a blank page.
    if (rest.size() > 1 && rest.back().block.length() == 1) rest = rest.first(rest.size() - 1);
    while (!rest.empty()) {
        const auto page = firstPageOf(rest);
        drawPage(painter, layout, page);
        rest = rest.subspan(page.size());
        if (!rest.empty()) writer.newPage();
    }
    return painter.end() ? output.data() : QByteArray();
}

} // namespace zv::ZVNoteText
