#pragma once

#include <QStringList>

namespace zv::ZVNotepadDoc {

/// The few fields of a content line that the document reads itself.
class ContentLine {
public:
    enum Field { letter, tab, element, parent, sha, width, height, bytes, mime };

    explicit ContentLine(const QString& line) : fields_(line.split(' ', Qt::SkipEmptyParts)) {}

    /// Empty when the line is shorter.
    [[nodiscard]] QString operator[](Field field) const { return fields_.value(field); }

    [[nodiscard]] bool isInsertion() const { return is("I", 5); }
    [[nodiscard]] bool isDeletion() const { return is("X", 3); }
    [[nodiscard]] bool isImage() const { return is("B", 9); }
    [[nodiscard]] bool isStyle() const { return is("S", 5); }

private:
    [[nodiscard]] bool is(const char* leading, qsizetype fewestFields) const {
        return fields_.size() >= fewestFields && fields_.front() == leading;
    }

    QStringList fields_;
};

} // namespace zv::ZVNotepadDoc
