#pragma once

#include "ui/kit/design/view.h"

namespace zv {

enum class ZVTransportLamp { stopped, playing, recording };

[[nodiscard]] constexpr bool playLit(ZVTransportLamp lamp) {
    return lamp != ZVTransportLamp::stopped;
}
[[nodiscard]] constexpr bool recLit(ZVTransportLamp lamp) {
    return lamp == ZVTransportLamp::recording;
}

/// The play triangle, in the top-left square of a rectangle.
struct ZVPlayGlyph {
    [[nodiscard]] static QPainterPath path(const QRectF& rect);
};

/// A play and a record cell that light up with the transport. A cell without an action is only a lamp.
class ZVTransportButtons : public View {
    Q_OBJECT

public:
    static constexpr QSize size{46, 38};
    static constexpr double disabledOpacity = kDisabledOpacity;
    static constexpr ZVRGB green{0x6FD064};
    static constexpr ZVRGB red{0xF0544A};
    static constexpr ZVRGB off{0x6E655C};

    ZVTransportButtons(Live<ZVTransportLamp> lamp, LiveText playLabel, LiveText recLabel, LiveText stateLabel,
                       Action onPlay = {}, Action onRec = {}, Live<bool> disabled = false, QWidget* parent = nullptr);

    /// The tooltip of a pair without actions: who runs the transport, since its cells do nothing here.
    void explain(LiveText why);

    [[nodiscard]] QSize cellSize() const { return play_->size(); }
    void setCellSize(QSize cell);
    /// The width of the pair with cells of that size.
    [[nodiscard]] static int widthFor(QSize cell);

private:
    QWidget* play_;
    QWidget* record_;
};

} // namespace zv
