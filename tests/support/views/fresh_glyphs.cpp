#include "support/views/fresh_glyphs.h"

#include "ui/kit/design/font.h"

#include <QDir>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace zv::test {

void forgetDrawnGlyphs() {
    // Adding a font and taking it away again empties Qt's cache of font engines, and leaves its fonts as they were.
    [[maybe_unused]] const QFont numbers = Font{}.numbers(); // Registers the application's own fonts.
    const QFileInfoList files = QDir(":/fonts").entryInfoList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const int added = QFontDatabase::addApplicationFont(files.first().filePath());
    ASSERT_GE(added, 0);
    ASSERT_TRUE(QFontDatabase::removeApplicationFont(added));
}

} // namespace zv::test
