#include "ui/screens/session/session_texts.h"

#include "runtime/text.h"
#include "session/model/session_model.h"

namespace zv {

L10n SessionTexts::now() const {
    return model_ ? base_.named(model_->producerName()) : base_;
}

QString nameInitial(const QString& name) {
    return graphemePrefix(name.trimmed(), 1).toUpper();
}

QString producerNameOrRole(const L10n& t) {
    return t.hasName() ? t.producerName : t(K::role_noname);
}

std::function<QString()> cameraMissing(const SessionModel& model, const SessionTexts& t) {
    return [&model, t] { return model.cameraFound() ? QString() : t(SK::as_cam_none); };
}

} // namespace zv
