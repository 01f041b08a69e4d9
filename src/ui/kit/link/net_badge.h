#pragma once

// The warning that other services share the Wi-Fi radio while the link suffers.

#include "base/language/lang.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/layout.h"

namespace zv {

/// An amber disc with an exclamation mark. Its dark ring lies outside its bounds.
class ZVNetBadgeMark : public View {
public:
    static constexpr int size = 12;
    static constexpr const char* mark = "!";

    explicit ZVNetBadgeMark(QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

/// The explanation and the ways out. The settings button shows where there is an `onOpen`, the offer's button
/// while there is an `onOffer` and it is `offered`.
class ZVNetBadgePopover : public Panel {
public:
    ZVNetBadgePopover(const Live<ZVLang>& lang, Action onOpen, Action onOffer = {}, const Live<bool>& offered = true,
                      QWidget* parent = nullptr);

    [[nodiscard]] static QString text(ZVLang lang);
    [[nodiscard]] static QString button(ZVLang lang);
    [[nodiscard]] static QString offer(ZVLang lang);
    [[nodiscard]] static QString ax(ZVLang lang);
};

/// The badge, which opens its pop-over. Showing and hiding the badge itself is the host's business.
class ZVNetBadgeButton : public Button {
public:
    /// The pop-over closes when `shown` turns false. Without `openSettings` it offers no settings to open.
    ZVNetBadgeButton(const Live<ZVLang>& lang, const Live<bool>& shown, Action openSettings, Action onOpened,
                     Action onOffer = {}, const Live<bool>& offered = true, QWidget* parent = nullptr);

    ~ZVNetBadgeButton() override;

    [[nodiscard]] bool isOpen() const { return open_(); }

protected:
    [[nodiscard]] Shape hitShape() const override { return {bounds(), kCapsule}; }
    [[nodiscard]] Shape focusShape() const override { return hitShape(); }

private:
    Observable<bool> open_;
};

} // namespace zv
