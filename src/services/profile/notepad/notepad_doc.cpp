// Reading and writing the document's text.

#include "services/profile/notepad/notepad_doc.h"

#include "runtime/numbers.h"
#include "services/profile/notepad/content_line.h"

#include <set>

namespace zv::ZVNotepadDoc {
namespace {

constexpr qsizetype kRecordIdDigits = 40;
constexpr qsizetype kPrefixLength = 2; ///< A line's letter and the space after it.

QString escape(QString key) {
    return key.replace('\\', R"(\\)").replace('\n', R"(\n)").remove('\r').replace(' ', R"(\s)");
}

QString unescape(const QString& text) {
    QString key;
    for (qsizetype position = 0; position < text.size(); ++position) {
        QChar character = text[position];
        if (character == '\\' && position + 1 < text.size()) {
            character = text[++position];
            if (character == 's') character = ' ';
            if (character == 'n') character = '\n';
        }
        key += character;
    }
    return key;
}

QString tabLine(const Tab& tab) {
    return QString("T %1 %2 %3 %4 ").arg(tab.id).arg(tab.nlam).arg(int{tab.vis}).arg(int{tab.closed}) + tab.name;
}

std::optional<Tab> parseTab(const QString& line) {
    enum Field { letter, tabId, nlam, vis, closed, name };
    if (!line.startsWith("T ")) return std::nullopt;
    const QStringList fields = line.split(' ');
    if (fields.size() <= closed) return std::nullopt;

    const auto number = parseUnsigned(fields[tabId]);
    const auto clock = parseUnsigned(fields[nlam]);
    if (!number || !clock) return std::nullopt;
    return Tab{*number, *clock, fields[vis] != "0", fields[closed] != "0", fields.mid(name).join(' ')};
}

bool keep(const QString& line) {
    if (line.size() < kPrefixLength || line[1] != ' ') return false;
    return QStringView(u"TIXBM").contains(line[0]) || (line[0] == 'S' && ContentLine(line).isStyle());
}

void readLine(const QString& line, Parsed& document) {
    if (line.startsWith("V ")) {
        document.version = parseInteger(line.mid(kPrefixLength)).value_or(document.version);
    } else if (line.startsWith("P ")) {
        document.key = unescape(line.mid(kPrefixLength));
    } else if (const auto tab = parseTab(line)) {
        document.add(*tab);
    } else if (keep(line)) {
        if (const auto tabId = parseUnsigned(ContentLine(line)[ContentLine::tab])) document.other[*tabId] << line;
    }
}

struct Insertion {
    std::uint64_t element = 0;
    std::uint64_t parent = 0; ///< The element that it follows; 0 for the start of the text.
    QString line;
};

std::optional<Insertion> parseInsertion(const QString& line) {
    const ContentLine fields(line);
    const auto element = parseUnsigned(fields[ContentLine::element]);
    const auto parent = parseUnsigned(fields[ContentLine::parent]);
    if (!fields.isInsertion() || !element || !parent) return std::nullopt;
    return Insertion{*element, *parent, line};
}

/// Each insertion after its parent; then those whose parent never came, as in a cycle.
QStringList parentsFirst(const std::vector<Insertion>& insertions) {
    std::set<std::uint64_t> unplaced;
    for (const Insertion& insertion : insertions) unplaced.insert(insertion.element);

    QStringList ordered;
    std::map<std::uint64_t, std::vector<Insertion>> waiting; // by parent
    for (const Insertion& insertion : insertions) {
        if (insertion.parent != 0 && unplaced.contains(insertion.parent)) {
            waiting[insertion.parent].push_back(insertion);
            continue;
        }
        for (std::vector<Insertion> ready{insertion}; !ready.empty();) {
            const Insertion placed = ready.back();
            ready.pop_back();
            ordered << placed.line;
            unplaced.erase(placed.element);
            if (const auto children = waiting.extract(placed.element))
                ready.insert(ready.end(), children.mapped().begin(), children.mapped().end());
        }
    }
    for (const auto& [parent, stranded] : waiting) {
        for (const Insertion& insertion : stranded) ordered << insertion.line;
    }
    return ordered;
}

QStringList causal(const QStringList& lines) {
    std::vector<Insertion> insertions;
    QStringList rest;
    for (const QString& line : lines) {
        if (const auto insertion = parseInsertion(line)) {
            insertions.push_back(*insertion);
        } else {
            rest << line;
        }
    }
    return parentsFirst(insertions) + rest;
}

} // namespace

void Tab::absorb(const Tab& other) {
    closed = closed || other.closed;
    if (other.nlam <= nlam) return;
    nlam = other.nlam;
    name = other.name;
}

void Parsed::add(const Tab& tab) {
    const auto [present, isNew] = tabs.try_emplace(tab.id, tab);
    if (isNew) {
        order.push_back(tab.id);
    } else {
        present->second.absorb(tab);
    }
}

QStringList Parsed::linesOf(std::uint64_t tabId) const {
    const auto found = other.find(tabId);
    return found == other.end() ? QStringList() : found->second;
}

QString id(const QString& key) {
    return 'n' + ZVSealFormat::sha(key.toUtf8()).left(kRecordIdDigits);
}

Parsed parse(const QString& text) {
    Parsed document;
    for (QString line : text.split('\n')) {
        // All of them: one left behind would end a name or a content line, which would not read back as written.
        while (line.endsWith('\r')) line.chop(1);
        readLine(line, document);
    }
    for (auto& [tabId, lines] : document.other) lines.removeDuplicates();
    return document;
}

Parsed parse(const QByteArray& document) {
    return parse(fromUtf8(document.toStdString()));
}

QByteArray encode(const Parsed& document) {
    QStringList lines{"V " + QString::number(version), "P " + escape(document.key)};
    for (const auto& [tabId, tab] : document.tabs) lines << tabLine(tab) << causal(document.linesOf(tabId));
    return lines.join('\n').toUtf8() + '\n';
}

std::optional<QByteArray> payload(const QString& raw, const QString& key) {
    Parsed document = parse(raw);
    if (document.tabs.empty()) return std::nullopt;
    document.key = key;
    return encode(document);
}

} // namespace zv::ZVNotepadDoc
