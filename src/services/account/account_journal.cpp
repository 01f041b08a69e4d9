#include "services/account/account_journal.h"

#include "runtime/numbers.h"

#include <QDateTime>
#include <QRegularExpression>

#include <array>

namespace zv::ZVAccountJournal {
namespace {

struct Rule {
    Rule(const char* pattern, const char* replacement)
        : pattern(pattern, QRegularExpression::UseUnicodePropertiesOption), replacement(replacement) {}

    QRegularExpression pattern;
    QString replacement;
};

const auto& rules() {
    static const std::array inOrder = {
        Rule(R"(Bearer\s+\S+)", "Bearer ***"),
        Rule(R"(eyJ[A-Za-z0-9_\-]*\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]*)", "***"), // a JSON web token
        Rule(R"(\?[A-Za-z0-9_]+=[^\s]*)", ""),                                  // a URL's query
        Rule(R"((/(?:contacts|devices)/)(?!from-room)[^/\s:]+)", "\\1:id"),
        Rule("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}", ":id"),
        Rule(R"([A-Za-z0-9_\-+=]{32,})", "***"), // whatever else looks like a token
    };
    return inOrder;
}

QString withAddressesMasked(const QString& text) {
    static const QRegularExpression email(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})");
    QString masked;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : email.globalMatch(text)) {
        masked += text.mid(copied, match.capturedStart() - copied) + maskEmail(match.captured());
        copied = match.capturedEnd();
    }
    return masked + text.mid(copied);
}

} // namespace

LogLine wrap(LogLine sink, const Clock& clock) {
    return [sink = std::move(sink), &clock](const QString& line) {
        const QTime time = QDateTime::fromMSecsSinceEpoch(saturate(clock.now() * 1000)).time();
        sink("аккаунт " + time.toString("HH:mm:ss.zzz") + ' ' + scrub(line));
    };
}

QString scrub(const QString& text) {
    QString scrubbed = withAddressesMasked(text);
    for (const Rule& rule : rules()) scrubbed.replace(rule.pattern, rule.replacement);
    return scrubbed;
}

QString maskEmail(const QString& address) {
    const QStringList pieces = address.split('@');
    if (pieces.size() != 2 || pieces.contains("")) return "***";
    const QStringList labels = pieces[1].split('.', Qt::SkipEmptyParts);
    const QString tail = labels.size() >= 2 ? '.' + labels.last() : QString();
    return graphemePrefix(pieces[0], 1) + "***@" + graphemePrefix(pieces[1], 1) + "***" + tail;
}

} // namespace zv::ZVAccountJournal
