#include "services/room/app_message.h"

#include "runtime/json.h"

namespace zv::ZVRoomAppMessage {
namespace {

constexpr qsizetype kMaxCardBytes = 1024;

bool fitsCard(const QString& text) {
    return !text.isEmpty() && utf8Size(text) <= kMaxCardBytes;
}

} // namespace

std::optional<QByteArray> card(const QString& text) {
    if (!fitsCard(text)) return std::nullopt;
    return dumpJson({{cardKey, text}});
}

std::optional<QString> cardBox(const QByteArray& data) {
    const auto envelope = parseJsonObject(data);
    if (!envelope || envelope->size() != 1) return std::nullopt;
    const auto text = jsonText(*envelope, cardKey);
    return text && fitsCard(*text) ? text : std::nullopt;
}

bool isAppMessage(const QByteArray& data) {
    const auto envelope = parseJsonObject(data);
    return envelope && envelope->contains(cardKey);
}

} // namespace zv::ZVRoomAppMessage
