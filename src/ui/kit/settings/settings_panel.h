#pragma once

#include "runtime/event_loop.h"
#include "ui/kit/design/zv_rgb.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

/// The settings window. It takes the height of its content as far as its screen allows, closes on Escape
/// or Ctrl+W, and stays in front of the application's ordinary windows without taking their focus.
/// Closing only hides it; `reveal` brings it back, centred anew.
class ZVSettingsPanel : public QWidget {
public:
    /// The updater's windows carry this property, with a value that starts with `kUpdaterPrefix`.
    static constexpr const char* kOwnerProperty = "zvOwnerIdentifier";
    static constexpr const char* kUpdaterPrefix = "com.vantrell.update";

    /// A hidden panel. With `topTabs` it has the size that `ZVSettingsShell` is designed for.
    static std::unique_ptr<ZVSettingsPanel> make(const QString& title, const ZVRGB& background, const QScreen* screen,
                                                 bool topTabs);

    /// Takes `content` in place of what it held. The content's `zvSettingsFit` leads to `fit`.
    void setContent(QWidget* content);

    /// Records `contentHeight` if given, then moves and resizes the panel within `visibleFrame` or its screen.
    void fit(std::optional<double> contentHeight = {}, std::optional<QRectF> visibleFrame = {});
    [[nodiscard]] std::optional<double> contentHeight() const { return contentHeight_; }

    void reveal();
    [[nodiscard]] bool isFront() const;
    /// Closes the panel if it is in front, else reveals it. Returns whether it closed.
    bool toggle();

    /// Whether a key press closes the panel. `chars` is what the key types without modifiers.
    static bool closes(std::uint32_t keyCode, const std::optional<QString>& chars, Qt::KeyboardModifiers flags);

    /// Dialogs, other panels and the updater's windows may cover the panel.
    static bool isDialog(const QWidget& window);
    static bool isUpdaterBundle(const std::optional<QString>& identifier);

    /// The size that a panel with top tabs aims at until its content says otherwise.
    std::optional<QSize> design;

protected:
    bool event(QEvent* event) override;

private:
    ZVSettingsPanel();

    void followScreens();
    void stayAbove(const QWidget* activated);
    [[nodiscard]] QRectF screenArea() const;
    /// What the window manager's frame adds to the size of the panel, or an estimate until it is known.
    [[nodiscard]] QSize chrome() const;

    std::optional<double> contentHeight_;
    QWidget* content_ = nullptr;
    QSize fittedChrome_; ///< The chrome that the last fit allowed for.
    Lifetime lifetime_;
};

} // namespace zv
