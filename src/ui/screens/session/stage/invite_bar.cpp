#include "ui/screens/session/stage/invite_bar.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/design/label.h"
#include "ui/screens/session/support/small_controls.h"

namespace zv {
namespace {

constexpr double kRefusedOpacity = 0.35;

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
    return box(row({.spacing = 10}, {shownWhen([current] { return !current().canSwitch; }, reason),
                                     enabledWhen([current] { return current().canSwitch; }, accept), dismiss}));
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
