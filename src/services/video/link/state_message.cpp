#include "services/video/link/state_message.h"

#include "runtime/numbers.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kSmallestSide = 0.01;

QString listOf(const QRectF& rect) {
    return formatText("[%.5f,%.5f,%.5f,%.5f]", rect.x(), rect.y(), rect.width(), rect.height());
}

int integerOf(const Json& message, const char* key) {
    if (const auto flag = jsonBool(message, key)) return *flag;
    return saturate<int>(jsonNumber(message, key).value_or(0));
}

} // namespace

QByteArray VideoStateMessage::encode() const {
    QString text = formatText(R"({"cam":%d,"y":%d)", cameraOn, level);
    if (cameraOn && !screen.isEmpty()) text += R"(,"scr":)" + listOf(screen) + R"(,"face":)" + listOf(face);
    return (text + "}").toUtf8();
}

std::optional<VideoStateMessage> VideoStateMessage::decode(const QByteArray& text) {
    const auto object = parseJsonObject(text);
    if (!object) return std::nullopt;
    VideoStateMessage message{.cameraOn = integerOf(*object, "cam") != 0, .level = integerOf(*object, "y")};
    if (message.cameraOn) {
        message.screen = zvv_rect4(jsonMember(*object, "scr"));
        message.face = zvv_rect4(jsonMember(*object, "face"));
    }
    return message;
}

QRectF zvv_rect4(const Json& value) {
    if (!value.is_array() || value.size() != 4 ||
        !std::all_of(value.begin(), value.end(), std::mem_fn(&Json::is_number)))
        return {};
    const auto [x, y, width, height] = value.get<std::array<double, 4>>();
    const QRectF inside = QRectF(x, y, width, height) & QRectF(0, 0, 1, 1);
    return inside.width() >= kSmallestSide && inside.height() >= kSmallestSide ? inside : QRectF();
}

} // namespace zv
