#pragma once

// Passive views that group and label.

#include "ui/kit/design/icons.h"
#include "ui/kit/design/layout.h"

#include <variant>

namespace zv {

/// A raised container for a group of rows.
class ZVCard : public Panel {
public:
    ZVCard(double radius, int padding, LayoutItem content, QWidget* parent = nullptr);
};

/// A small status mark. Decorative.
class ZVDot : public Canvas {
public:
    explicit ZVDot(Live<ZVRGB> color, QWidget* parent = nullptr);
};

/// A compact rounded label, with a dot or an icon before its text.
class ZVPill : public View {
    Q_OBJECT

public:
    /// Nothing, a dot of a colour, or an icon.
    using Lead = std::variant<std::monostate, ZVRGB, ZVIcon>;
    enum class Size { regular, small };

    struct Content {
        QString text;
        Lead lead = {};
        Size size = Size::regular;
        std::optional<ZVRGB> outline = {};

        bool operator==(const Content&) const = default;
    };

    explicit ZVPill(Live<Content> content, QWidget* parent = nullptr);
    ZVPill(LiveText text, Live<Lead> lead, Size size = Size::regular, std::optional<ZVRGB> outline = {},
           QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    Live<Content> content_;
};

/// The red plate that marks a recording. It keeps its width while its time runs.
class ZVRecordPlate : public Panel {
public:
    static constexpr ZVRGB recordFill = ZVColor::red;

    explicit ZVRecordPlate(LiveText text, QWidget* parent = nullptr);
};

/// The heading of a group, in capitals.
class ZVSectionLabel : public View {
public:
    explicit ZVSectionLabel(LiveText text, int lines = 1, QWidget* parent = nullptr);
};

} // namespace zv
