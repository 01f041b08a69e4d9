#pragma once

#include "base/language/lang.h"
#include "base/status/link_vocabulary.h"
#include "ui/kit/design/view.h"

#include <optional>

namespace zv {

/// The status pill, after the longest wording of the status that fits beside it. It asks for the width of
/// the longest and can do with the pill's; no text is ever cut.
class ZVLinkStatusView : public View {
public:
    struct Options {
        Live<bool> showLines = true;
        Live<std::optional<QString>> tooltip = {}; ///< Replaces the status's own, even when empty.
        Live<std::optional<ZVLang>> awdlOff = {};  ///< The language of the AWDL-off mark; none for no mark.
    };

    enum class Form { lines, compact, pill };

    explicit ZVLinkStatusView(Live<ZVLinkStatusText> status);
    ZVLinkStatusView(Live<ZVLinkStatusText> status, const Options& options, QWidget* parent = nullptr);

    [[nodiscard]] static ZVRGB color(ZVLinkTone tone);

    /// What shows at the present width.
    [[nodiscard]] Form form() const { return formAt(width()); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] Form formAt(int room) const;
    [[nodiscard]] int widthOf(Form shown) const;

    Live<ZVLinkStatusText> status_;
    Live<bool> showLines_;
    QWidget* pill_;
};

} // namespace zv
