#include "base/audio/device_name.h"

#include <QRegularExpression>

namespace zv::ZVDeviceName {
namespace {

const QStringList kTechnicalPatterns{
    R"((?i)(^|[^a-z0-9])com[._][a-z0-9])",      // a reverse-domain identifier
    R"(AudioEngine|_UID\b)",                    // engine and uid markers
    R"(^BuiltIn\w*Device$)",                    // a built-in device's identifier
    R"(^\S*:\S*$)",                             // one word with a colon
    R"(:[^:\s]*:|\S:\d+$)",                     // parts between colons, or a trailing port
    R"(^\S*_\S*$)",                             // one word with an underscore
    R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-)",        // the start of a UUID
    R"(([0-9A-Fa-f]{2}[-:]){5}[0-9A-Fa-f]{2})", // a hardware address
    R"(0x[0-9A-Fa-f]+|^[0-9A-Fa-f]{8,}$)",      // a hexadecimal number
    R"(^/|/Library/)",                          // a path
};

} // namespace

bool looksTechnical(const QString& text) {
    static const QRegularExpression anyPattern("(?:" + kTechnicalPatterns.join(")|(?:") + ')',
                                               QRegularExpression::UseUnicodePropertiesOption);
    return text.contains(anyPattern);
}

std::optional<QString> usable(const std::optional<QString>& name) {
    QString trimmed = name.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || looksTechnical(trimmed)) return std::nullopt;
    return trimmed;
}

QString human(const std::optional<QString>& uid, const AudioDevices& devices, const std::optional<QString>& saved) {
    if (const auto device = findDevice(devices, uid)) {
        if (auto name = usable(device->name)) return *name;
    }
    return usable(saved).value_or(unknown);
}

} // namespace zv::ZVDeviceName
