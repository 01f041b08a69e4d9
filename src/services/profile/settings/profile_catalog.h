#pragma once

/// Which settings of the product's two applications travel with the account, and which stay on the computer.

#include <QString>

#include <set>
#include <vector>

namespace zv::ZVProfileCatalog {

/// Of the settings payload.
inline constexpr int version = 1;

inline constexpr const char* settingsKind = "settings";
inline constexpr const char* fxPresetsKind = "fxpresets";
inline constexpr const char* fxPresetsMineKind = "fxpresets.mine";
inline constexpr const char* mineMixKind = "minemix";

inline constexpr const char* studioID = "studio";
inline constexpr const char* artistID = "artist";

using Keys = std::set<QString>;

[[nodiscard]] const Keys& studioSyncedKeys();
[[nodiscard]] const Keys& studioLocalKeys();
/// These travel in records of their own kinds.
[[nodiscard]] const Keys& studioOwnRecordKeys();
[[nodiscard]] const Keys& artistSyncedKeys();
[[nodiscard]] const Keys& artistLocalKeys();

/// One line of the table that explains all this to people.
struct Row {
    QString app;
    QString setting;
    QString record; ///< "kind/id", or a dash.
    bool syncs = false;
    QString reason;

    bool operator==(const Row&) const = default;
};

[[nodiscard]] const std::vector<Row>& rows();

} // namespace zv::ZVProfileCatalog
