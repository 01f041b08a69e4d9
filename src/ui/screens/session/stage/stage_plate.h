#pragma once

#include "ui/kit/design/layout.h"
#include "ui/screens/session/session_texts.h"
#include "ui/screens/session/support/tween.h"

namespace zv {

/// The capsule at the top of the stage that tells of a take. It is as wide as its text.
class StagePlate : public Panel {
public:
    struct Content {
        enum class Kind { recording, saved, info };

        Kind kind = Kind::info;
        QString text = {};
        ZVRGB dot = ZVColor::clear; ///< Of an `info` plate.

        bool operator==(const Content&) const = default;
    };

    explicit StagePlate(const Live<Content>& content, QWidget* parent = nullptr);
};

/// Names who is on the stage, after a dot that lights while the producer talks.
class ProducerTag : public Panel {
public:
    ProducerTag(const SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);

    [[nodiscard]] static QString caption(const SessionModel& model, const L10n& t);

private:
    Tween talking_;
};

} // namespace zv
