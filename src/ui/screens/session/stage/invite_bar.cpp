#include "ui/screens/session/stage/invite_bar.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/design/label.h"
#include "ui/screens/session/support/small_controls.h"

#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr double kRefusedOpacity = 0.35;
constexpr int kAnswerSpacing = 10;

/// Why Switch waits, then Switch and the dismissal. Where the three have no room on one line, as on a narrow stage,
/// the reason takes a line of its own above the buttons: cut to its first word it would say nothing.
class InviteAnswers : public View {
public:
    InviteAnswers(QWidget* reason, QWidget* buttons) : reason_(reason), buttons_(buttons) {
        reason_->setParent(this);
        buttons_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    /// As wide as one line; as high as the lines that the present width takes, which a layout that reads no
    /// height for a width (a grid's row) goes by.
    [[nodiscard]] QSize sizeHint() const override {
        return {oneLineWidth(), twoLines_ ? twoLineHeight() : lineHeight()};
    }

    [[nodiscard]] QSize minimumSizeHint() const override { return {buttons_->sizeHint().width(), sizeHint().height()}; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

    [[nodiscard]] int heightForWidth(int width) const override {
        return width >= oneLineWidth() ? lineHeight() : twoLineHeight();
    }

protected:
    bool event(QEvent* event) override {
        // A text of another language measures anew.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return View::event(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        View::resizeEvent(event);
        if (const bool twoLines = width() < oneLineWidth(); std::exchange(twoLines_, twoLines) != twoLines)
            updateGeometry();
        place();
    }

private:
    [[nodiscard]] int oneLineWidth() const {
        return reason_->sizeHint().width() + kAnswerSpacing + buttons_->sizeHint().width();
    }
    [[nodiscard]] int lineHeight() const {
        return std::max(reason_->sizeHint().height(), buttons_->sizeHint().height());
    }
    [[nodiscard]] int twoLineHeight() const {
        return reason_->sizeHint().height() + kAnswerSpacing + buttons_->sizeHint().height();
    }

    /// Both lines keep to the right edge. The hidden reason keeps its place, so that Switch does not move as a take
    /// ends.
    void place() {
        const QSize reason = reason_->sizeHint();
        const QSize buttons = buttons_->sizeHint();
        const int right = width();
        if (!twoLines_) {
            const int line = height();
            buttons_->setGeometry(right - buttons.width(), (line - buttons.height()) / 2, buttons.width(),
                                  buttons.height());
            reason_->setGeometry(right - buttons.width() - kAnswerSpacing - reason.width(),
                                 (line - reason.height()) / 2, reason.width(), reason.height());
            return;
        }
        const int shown = std::min(reason.width(), right);
        reason_->setGeometry(right - shown, 0, shown, reason.height());
        buttons_->setGeometry(right - buttons.width(), reason.height() + kAnswerSpacing, buttons.width(),
                              buttons.height());
    }

    QWidget* reason_;
    QWidget* buttons_;
    bool twoLines_ = false;
};

QWidget* makeAnswers(const Live<std::optional<InviteOffer>>& offer, const SessionTexts& t) {
    const auto current = [offer] { return offer().value_or(InviteOffer{}); };
    auto* reason = new Label(t.live(K::invite_after_take), ZVFont::small, ZVColor::textDim);
    // Its place stays while it is hidden, so that Switch does not move from under the pointer as a take ends.
    QSizePolicy keepsPlace = reason->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    reason->setSizePolicy(keepsPlace);
    auto* accept = new ZVCapsuleButton(t.live(K::invite_switch), [current] {
        // A take may have begun since the button was last enabled.
        if (current().canSwitch) callHost(current().onSwitch);
    });
    accept->setDisabledOpacity(kRefusedOpacity);
    auto* dismiss = new ArtistSymbolButton("xmark", t.live(K::invite_dismiss), {.side = 22, .font = ZVFont::label},
                                           [current] { callHost(current().onDismiss); });
    return new InviteAnswers(shownWhen([current] { return !current().canSwitch; }, reason),
                             box(row({.spacing = kAnswerSpacing},
                                     {enabledWhen([current] { return current().canSwitch; }, accept), dismiss})));
}

} // namespace

InviteBar::InviteBar(const Live<std::optional<InviteOffer>>& offer, const SessionTexts& t, QWidget* parent)
    : ZVWarnBar(t.live(K::invite_new), makeAnswers(offer, t), parent) {}

RefusedLinkBar::RefusedLinkBar(const Live<std::optional<LinkRefusal>>& refusal, const SessionTexts& t, QWidget* parent)
    : ZVWarnBar(
          [refusal, bad = t.live(RK::gj_idle_bad), foreign = t.live(RK::gj_foreign),
           cutShort = t.live(RK::gj_link_nokey), elsewhere = t.live(RK::gj_in_other)] {
              switch (refusal().value_or(LinkRefusal{}).why) {
              case LinkRefusal::Why::notALink: break;
              case LinkRefusal::Why::foreign: return foreign();
              case LinkRefusal::Why::cutShort: return cutShort();
              case LinkRefusal::Why::elsewhere: return elsewhere();
              }
              return bad();
          },
          new ArtistSymbolButton("xmark", t.live(RK::gj_close), {.side = 22, .font = ZVFont::label},
                                 [refusal] { callHost(refusal().value_or(LinkRefusal{}).onDismiss); }),
          parent) {}

} // namespace zv
