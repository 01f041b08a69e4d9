#include "session/invite/invite_gate.h"

#include "runtime/net/url_parts.h"
#include "session/model/session_model.h"

namespace zv {
namespace {

QString normalForm(QString url) {
    if (url.endsWith('/')) url.chop(1);
    const auto parts = UrlParts::parse(url);
    if (parts && parts->scheme) url.replace(0, parts->scheme->size(), parts->scheme->toLower());
    return url;
}

} // namespace

InviteGate::Decision InviteGate::arrived(const QString& url, bool hasSession, const std::optional<QString>& current) {
    if (!hasSession) {
        dismiss();
        return Decision::open;
    }
    if (current && same(*current, url)) return Decision::same;
    pending = url;
    return Decision::offer;
}

std::optional<QString> InviteGate::take(const SessionModel& model) {
    if (!canSwitch(model)) return std::nullopt;
    auto invite = pending();
    dismiss();
    return invite;
}

bool InviteGate::same(const QString& first, const QString& second) {
    return normalForm(first) == normalForm(second);
}

bool InviteGate::canSwitch(const SessionModel& model) {
    return !model.isRecording() && model.uploading->empty();
}

} // namespace zv
