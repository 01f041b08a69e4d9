#pragma once

#include "runtime/json.h"

#include <string_view>

namespace zv {

/// One of WebRTC's statistics reports. An entry that is not there is JSON's null, whose members read as absent.
struct StatsReport {
    Json entries = Json::object(); ///< By id; each has its "type" and its values under the standard's names.

    /// The entry whose id is the member `key` of `entry`.
    [[nodiscard]] const Json& referredTo(const Json& entry, std::string_view key) const {
        return jsonMember(entries, jsonText(entry, key).value_or("").toStdString());
    }

    template <class Condition>
    [[nodiscard]] const Json& find(const char* type, Condition condition) const {
        for (const Json& entry : entries) {
            if (jsonMember(entry, "type") == type && condition(entry)) return entry;
        }
        static const Json absent;
        return absent;
    }

    /// The candidate pair that the transport says it uses.
    [[nodiscard]] const Json& selectedPair() const {
        constexpr const char* key = "selectedCandidatePairId";
        return referredTo(find("transport", [](const Json& entry) { return jsonText(entry, key).value_or("") != ""; }),
                          key);
    }

    /// An "inbound-rtp" or "outbound-rtp" entry of "audio" or "video".
    [[nodiscard]] const Json& stream(const char* type, const char* kind) const {
        return find(type, [kind](const Json& entry) { return jsonMember(entry, "kind") == kind; });
    }
};

} // namespace zv
