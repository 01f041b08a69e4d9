#include "ui/screens/texts/strings_file.h"

#include <QRegularExpression>

namespace zv {
namespace {

QString unescaped(QStringView quoted) {
    QString text;
    for (qsizetype index = 0; index < quoted.size(); ++index) {
        const bool escape = quoted[index] == u'\\';
        if (escape) ++index;
        text += escape && quoted[index] == u'n' ? QChar(u'\n') : quoted[index];
    }
    return text;
}

} // namespace

std::optional<TextTable> parseStringsFile(const QString& contents) {
    static const QString quoted = R"re("((?:[^"\\]|\\["\\n])*+)")re";
    static const QRegularExpression token(QString(R"re(\G(?:\s+|/\*.*?\*/|%1\s*=\s*%1\s*;))re").arg(quoted),
                                          QRegularExpression::DotMatchesEverythingOption);
    TextTable table;
    qsizetype consumed = 0;
    for (const QRegularExpressionMatch& match : token.globalMatch(contents)) {
        consumed = match.capturedEnd();
        if (match.hasCaptured(1)) table.insert(unescaped(match.capturedView(1)), unescaped(match.capturedView(2)));
    }
    if (consumed != contents.size()) return std::nullopt;
    return table;
}

} // namespace zv
