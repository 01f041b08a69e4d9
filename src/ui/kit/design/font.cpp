#include "ui/kit/design/font.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// Qt's resource macro has to stand outside every namespace.
static void linkNumberFonts() {
    Q_INIT_RESOURCE(number_fonts);
}

namespace zv {
namespace {

constexpr auto kFamily = "Inter";

/// Qt cannot switch font features on, so the build makes a copy of Inter whose digits are the tabular ones.
const QString& numbersFamily() {
    static const QString family = [] {
        linkNumberFonts();
        for (const QFileInfo& file : QDir(":/fonts").entryInfoList()) {
            QFontDatabase::addApplicationFont(file.filePath());
        }
        return QString("Zolvane Numbers");
    }();
    return family;
}

} // namespace

QFont Font::qfont() const {
    QFont font(kFamily);
    if (equalDigits) font.setFamilies({numbersFamily(), kFamily});
    if (fixedPitch) font.setFamilies({"monospace"});
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    // Unhinted text has the same width on every screen and in every rendering.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

int Font::width(const QString& text) const {
    return static_cast<int>(std::ceil(QFontMetricsF(qfont()).horizontalAdvance(text)));
}

int Font::lineHeight() const {
    constexpr double kLineToSize = 1.21;
    return static_cast<int>(std::ceil(qRound(size) * kLineToSize - 0.25));
}

} // namespace zv
