#include "base/notes/daw_state.h"

#include "base/notes/enum_words.h"
#include "runtime/encoding.h"
#include "runtime/text.h"

#include <QStringList>

namespace zv {
namespace {

constexpr EnumWords<ZVDawTransport, 3> kTransports{{"stopped", "playing", "recording"}};
constexpr const char* kNoProject = "-";
constexpr const char* kIoOn = "io=1";
constexpr const char* kIoOff = "io=0";

std::optional<QString> decodeProject(const QString& field) {
    if (field == kNoProject) return QString();
    const auto bytes = parseBase64(field);
    return bytes ? fromStrictUtf8(*bytes) : std::nullopt;
}

std::optional<bool> ioAmong(const QStringList& fields) {
    if (fields.contains(kIoOn)) return true;
    if (fields.contains(kIoOff)) return false;
    return std::nullopt;
}

} // namespace

QString rawValue(ZVDawTransport transport) {
    return kTransports.word(transport);
}

ZVDawState::ZVDawState(ZVDawTransport state, const std::optional<QString>& projectName, std::optional<bool> ioFlag)
    : transport(state), io(ioFlag) {
    const QString name =
        graphemePrefix(projectName.value_or(QString()).trimmed(), ZVDawStateLine::maxProject).trimmed();
    if (!name.isEmpty()) project = name;
}

bool ZVDawStateLine::isDaw(const QString& line) {
    return line == op || line.startsWith(QString(op) + ' ');
}

QString ZVDawStateLine::line(const ZVDawState& state) {
    QStringList fields{op, rawValue(state.transport), state.project ? toBase64(state.project->toUtf8()) : kNoProject};
    if (state.io) fields << (*state.io ? kIoOn : kIoOff);
    return fields.join(' ');
}

std::optional<ZVDawState> ZVDawStateLine::parse(const QString& line) {
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 3 || fields[0] != op) return std::nullopt;
    const auto transport = kTransports.parse(fields[1]);
    const auto project = decodeProject(fields[2]);
    if (!transport || !project) return std::nullopt;
    return ZVDawState(*transport, project, ioAmong(fields.mid(3)));
}

bool ZVDawStateSender::tick(const ZVDawState& state, bool up, double now) {
    if (!up) reset();
    const auto channel = channel_.lock();
    const bool due = sent_ != state || now - sentAt_ >= refresh;
    if (!up || !channel || !due || !channel->sendBlobLine(ZVDawStateLine::line(state))) return false;
    sent_ = state;
    sentAt_ = now;
    ++lines_;
    return true;
}

} // namespace zv
