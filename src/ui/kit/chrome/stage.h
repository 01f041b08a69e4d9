#pragma once

#include "ui/kit/chrome/avatar.h"
#include "ui/kit/controls/cards.h"

namespace zv {

/// The item at the top centre of the stage.
struct ZVStageTop {
    enum class Kind {
        recording, ///< The red plate; shown only while the stage is recording.
        pill,
    };

    Kind kind;
    QString text;
    ZVPill::Lead lead = {};

    bool operator==(const ZVStageTop&) const = default;
};

/// What the stage shows.
struct ZVStageModel {
    QString initial;
    std::optional<QString> caption = {};
    bool isRecording = false;
    std::optional<ZVStageTop> top = {};
    std::optional<ZVPill::Content> topLeading = {};
    std::optional<ZVPill::Content> bottomLeading = {};
    std::optional<ZVSelfTile::Content> selfTile = {};

    bool operator==(const ZVStageModel&) const = default;
};

/// Fills `shape` with the stage's soft elliptical glow.
void paintStageBackground(QPainter& painter, const Shape& shape);

/// That backdrop as a view, with rounded corners on request.
class ZVStageBackground : public Canvas {
public:
    explicit ZVStageBackground(double radius = 0, QWidget* parent = nullptr);
};

/// The large panel that shows who is being heard. While recording, its frame turns red and glows.
class ZVStage : public View {
    Q_OBJECT

public:
    struct Sources {
        ZVVoiceLevel* voice = nullptr;
        Live<double> level = 0.0;     ///< For the ring when there is no `voice`.
        QWidget* video = nullptr;     ///< Takes the avatar's place while it is shown.
        QWidget* selfVideo = nullptr; ///< Shown in the self tile.
    };

    ZVStage(Live<ZVStageModel> model, const Sources& sources, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    [[nodiscard]] QWidget* makePerson(const Sources& sources);
    [[nodiscard]] QWidget* makeCornerPill(std::optional<ZVPill::Content> ZVStageModel::* corner);
    [[nodiscard]] QLayout* makeTopRow();
    [[nodiscard]] QLayout* makeBottomRow(QWidget* selfVideo);
    [[nodiscard]] QWidget* makeFrame();

    Observable<ZVStageModel> model_;
};

} // namespace zv
