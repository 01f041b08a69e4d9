#pragma once

#include "ui/screens/texts/l10n.h"

#include <functional>

namespace zv {

class SessionModel;

/// The performer's strings for a view that is built once: every lookup takes the producer's name as it is
/// then, so an observer follows a change of name as it follows a change of language.
class SessionTexts {
public:
    /// `model` has to outlive every copy.
    SessionTexts(L10n base, const SessionModel& model) : base_(std::move(base)), model_(&model) {}
    /// Keeps the name that `named` holds.
    SessionTexts(L10n named) : base_(std::move(named)) {}

    [[nodiscard]] L10n now() const;
    operator L10n() const { return now(); }
    [[nodiscard]] ZVLang lang() const { return base_.lang(); }

    template <TextKey Key>
    [[nodiscard]] QString operator()(Key key) const {
        return now()(key);
    }

    /// A getter of the text, for a view to follow.
    template <TextKey Key>
    [[nodiscard]] auto live(Key key) const {
        return [texts = *this, key] { return texts(key); };
    }

    [[nodiscard]] auto liveLang() const {
        return [base = base_] { return base.lang(); };
    }

private:
    L10n base_;
    const SessionModel* model_ = nullptr;
};

/// The first character of a name in upper case; empty for a blank name.
[[nodiscard]] QString nameInitial(const QString& name);
/// The producer's name, or the word for their role when it is blank.
[[nodiscard]] QString producerNameOrRole(const L10n& t);
/// Why the camera's buttons do nothing, as the settings say it: nothing while this computer has a camera.
[[nodiscard]] std::function<QString()> cameraMissing(const SessionModel& model, const SessionTexts& t);

} // namespace zv
