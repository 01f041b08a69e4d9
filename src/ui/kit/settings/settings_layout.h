#pragma once

// The pieces that every settings page is made of.

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/settings/settings_palette.h"

#include <optional>
#include <vector>

namespace zv {

/// What a disabled or locked part of the settings is drawn at.
inline constexpr double kSettingsDimmed = 0.45;

inline constexpr Plate kSettingsCardPlate{10, ZVSettingsColor::card, ZVSettingsColor::cardLine};

/// A rounded panel across its column, with an optional header over its content.
class ZVSettingsCard : public Panel {
public:
    struct Header {
        std::optional<LiveText> title = {}; ///< Without one the card has no header.
        std::optional<LiveText> subtitle = {};
        std::optional<LiveText> help = {}; ///< Quick help for the header.
        bool subtitleBelow = false;        ///< Wrapped under the title, instead of cut off beside it.
    };

    ZVSettingsCard(const Header& header, std::vector<LayoutItem> content, QWidget* parent = nullptr);
};

/// Content beside the label column, whose width is the environment's `zvSettingsLabelWidth`.
class BesideLabelColumn : public View {
protected:
    BesideLabelColumn(QWidget* label, Qt::Alignment alignment, std::vector<LayoutItem> content, QWidget* parent);
    void environmentChanged() override;

private:
    QWidget* label_;
};

/// One setting: its name in the right-aligned label column, then its controls.
class ZVSettingsRow : public BesideLabelColumn {
public:
    struct Options {
        bool alignTop = false; ///< Keeps the label beside the first line of tall controls.
        std::optional<LiveText> help = {};
    };

    ZVSettingsRow(const LiveText& label, std::vector<LayoutItem> content);
    ZVSettingsRow(const LiveText& label, const Options& options, std::vector<LayoutItem> content,
                  QWidget* parent = nullptr);
};

/// Content that starts where the rows' controls start.
class ZVSettingsIndented : public BesideLabelColumn {
public:
    explicit ZVSettingsIndented(const LayoutItem& content, QWidget* parent = nullptr);
};

/// A small explanation that wraps.
class ZVSettingsHint : public WrappingText {
public:
    explicit ZVSettingsHint(LiveText text, QWidget* parent = nullptr);
};

/// Greys its content out and shuts out the pointer, the keyboard and assistive input while `locked`.
class ZVSettingsLockable : public View {
public:
    ZVSettingsLockable(Live<bool> locked, const std::vector<LayoutItem>& content, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

/// Makes `root` and every view now in it draw at `kSettingsDimmed` while disabled. Each view dims only its
/// own drawing, so one that is disabled twice over is still dimmed once.
void dimWhenDisabled(QWidget* root);

/// Deletes the widgets of `layout` and puts `widgets` in their place.
void replaceWidgets(QLayout* layout, const std::vector<QWidget*>& widgets);

/// Calls `apply` with the value of `read` now and whenever it changes; what `apply` reads is not followed.
template <typename Read, typename Apply>
void observeValue(QObject* owner, Read read, Apply apply) {
    observeChange(owner, read, apply);
    untracked([&] { apply(read()); });
}

} // namespace zv
