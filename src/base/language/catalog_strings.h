#pragma once

#include "base/language/kit_catalog.h"

#include <QString>

namespace zv {

/// One text field of a record and the name under which the catalogue holds it.
template <class Record>
struct CatalogField {
    const char* name;
    QString Record::* member;
};

/// Base of a kit's record of texts. The record names its key prefix and its fields:
///
///     struct MixStrings : ZVCatalogStrings<MixStrings> {
///         QString reverb, delay;
///         static constexpr const char* catalogPrefix = "mix";
///         static std::vector<Field> catalogFields() {
///             return {{"reverb", &MixStrings::reverb}, {"delay", &MixStrings::delay}};
///         }
///     };
template <class Record>
struct ZVCatalogStrings {
    using Field = CatalogField<Record>;

    /// A record whose every listed field holds the text of "<prefix>.<name>", or that key when there is none.
    [[nodiscard]] static Record load(ZVLang lang) {
        const QString prefix = QString(Record::catalogPrefix) + '.';
        Record record;
        for (const Field& field : Record::catalogFields()) {
            record.*field.member = ZVKitCatalog::text(prefix + field.name, lang);
        }
        return record;
    }

    bool operator==(const ZVCatalogStrings&) const = default;
};

} // namespace zv
