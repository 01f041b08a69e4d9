#pragma once

#include "runtime/app_info.h"
#include "runtime/net/http_message.h"
#include "runtime/user_defaults.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

/// The headers with which a participant opens its socket.
namespace ZVRoomHeader {
inline constexpr const char* link = "X-Vantrell-Link";
inline constexpr const char* secret = "X-Vantrell-Secret";
inline constexpr const char* nameBox = "X-Vantrell-Name-Box";
} // namespace ZVRoomHeader

/// What every request tells the room service about this installation.
class ZVRoomProtocol {
public:
    static constexpr int current = 1;
    static constexpr const char* protoHeader = "X-Vantrell-Proto";
    static constexpr const char* buildHeader = "X-Vantrell-Build";
    static constexpr const char* updatingHeader = "X-Vantrell-Updating";
    /// In a refusal: the application that must be updated.
    static constexpr const char* updateHeader = "X-Vantrell-Update";
    static constexpr const char* deviceHeader = "X-Vantrell-Device";
    static constexpr const char* deviceKey = "vantrell.room.device";

    /// Takes the device identifier from `defaults`, or makes one and stores it there.
    explicit ZVRoomProtocol(UserDefaults& defaults, const AppInfo& app = AppInfo::main());

    void stamp(HttpRequest& request, bool updating) const;

    /// 0 unless the text is a positive integer.
    [[nodiscard]] static std::int64_t buildNumber(const std::optional<QString>& version);
    [[nodiscard]] static bool validDevice(const QString& device);

private:
    std::int64_t build_;
    QString device_;
};

} // namespace zv
