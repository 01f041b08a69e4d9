#pragma once

#include "ui/kit/link/drop_overlay.h"
#include "ui/screens/session/stage/stage_context.h"
#include "ui/screens/session/stage/stage_plate.h"
#include "ui/screens/session/support/tween.h"

#include <optional>

namespace zv {

class FloatingTile;
class MeterHub;

/// The large rounded area of the session layout: the producer's picture or what stands in for it, and over
/// that the tags and plates, the self view and the sound drawer.
class ArtistStage : public View {
public:
    using Video = std::optional<PerformerVideoViews>;
    using Plate = StagePlate::Content;

    /// What fills the stage.
    enum class Content { waiting, project, selfBig, detached, dropping, share, video, cameraOff };

    ArtistStage(SessionModel& model, const SessionTexts& t, MeterHub& hub, ArtistViewState& view,
                const PerformerEnvironment& environment, QWidget* parent = nullptr);

    [[nodiscard]] static Content content(const SessionModel& model, const Video& video, const ArtistViewState& view);
    /// The one rule by which the stage, the self view and the shortcut swap the two videos.
    [[nodiscard]] static bool swapPossible(const SessionModel& model, const Video& video, const ArtistViewState& view);
    /// The producer's picture is veiled while the link is poor.
    [[nodiscard]] static bool bigDimmed(const SessionModel& model, const Video& video, const ArtistViewState& view);
    [[nodiscard]] static bool faceShown(const SessionModel& model, const Video& video, const ArtistViewState& view);
    /// Of the camera-off card.
    [[nodiscard]] static std::optional<QString> caption(const SessionModel& model, const L10n& t, bool hasVideo);
    [[nodiscard]] static std::optional<Plate> topPlate(const SessionModel& model, const L10n& t);

protected:
    void paint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The layers, back to front.
    void addContent();
    void addDetachButton();
    void addProducerTag();
    void addPlateColumn(const PerformerEnvironment& environment);
    void addBigTag();
    void addTiles(bool forceHover);
    void addLostCard();
    void addDrawer();

    [[nodiscard]] QWidget* makeContent(Content content);
    [[nodiscard]] QWidget* makeWaiting();
    [[nodiscard]] QWidget* makeDropOverlay(ZVDropOverlay::Placement placement);
    /// Where the part of the stage begins that the drawer leaves free.
    [[nodiscard]] int freeEdge() const;

    StageContext context_;
    MeterHub& hub_;
    View* area_; ///< Holds the layers, and keeps their shadows inside the stage.
    /// Where the top plate of `size` goes on a stage of `stage`: centred over what the drawer leaves free, and on a
    /// narrow stage clear of the video-window button, beside it where there is room, else under it, and under the
    /// self view where that lies in a top corner.
    [[nodiscard]] QRect plateFrame(QSize stage, QSize size) const;
    /// Where the video-window button goes on a stage of `stage`; and the same while it shows, else none.
    [[nodiscard]] QRect buttonFrame(QSize stage) const;
    [[nodiscard]] std::optional<QRect> detachFrame(QSize stage) const;
    /// Where the self view, or the pill that stands in for it, rests on a stage of `stage`, while either shows.
    [[nodiscard]] std::optional<QRect> selfViewFrame(QSize stage) const;
    [[nodiscard]] QRect pillFrame(QSize stage) const;
    /// Where an item of the plate column goes: the plate, then each shown notice under the one before.
    [[nodiscard]] QRect columnFrame(QSize stage, const QWidget* view) const;

    QWidget* plate_ = nullptr;
    std::vector<std::pair<QWidget*, Live<bool>>> column_; ///< The plate and the notices, with when each shows.
    QWidget* detachButton_ = nullptr;
    FloatingTile* selfPicture_ = nullptr;
    QWidget* selfPill_ = nullptr;
    std::function<bool()> detachOffered_;
    Observable<bool> isShort_;
    Tween drawerOpen_;
    Tween platesAside_;
    Tween dimmed_;
};

} // namespace zv
