#include "ui/kit/account/session_banner.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/signin/sign_in_buttons.h"
#include "ui/kit/signin/sign_in_style.h"

#include <QEvent>

namespace zv {
namespace {

/// Keeps the banner centred near the top of its host as the host changes size.
class BannerPlace : public QObject {
public:
    BannerPlace(QWidget* banner, int top) : QObject(banner), banner_(banner), top_(top) {
        banner->parentWidget()->installEventFilter(this);
    }

    void place() {
        QWidget* host = banner_->parentWidget();
        banner_->adjustSize();
        banner_->move((host->width() - banner_->width()) / 2, top_);
        banner_->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == banner_->parentWidget() && event->type() == QEvent::Resize) place();
        return false;
    }

private:
    QWidget* banner_;
    int top_;
};

} // namespace

QWidget* zvSessionBanner(QWidget* host, ZVAccountHub& hub, Live<ZVAccountStrings> strings, int top) {
    auto* text = new Label(
        [&hub, strings] {
            const auto reason = hub.expiry();
            const bool blocked = reason == ZVAccountSession::ExpiryReason::accountBlocked;
            return blocked ? strings().accountBlocked : strings().sessionExpired;
        },
        Font{12}, ZVSignInColor::errorText);
    auto* signIn = new SignInLink(fieldOf(strings, &ZVAccountStrings::signInButton), [&hub] { hub.openSignIn(false); });
    auto* dismiss = new SignInLink(fieldOf(strings, &ZVAccountStrings::dismiss), [&hub] { hub.dismissExpiry(); });
    auto* banner = new Panel(Plate{8, ZVSignInColor::errorBG, ZVSignInColor::alert.opacity(0.35)},
                             row({.spacing = 12, .padding = pad(14, 8)}, {text, signIn, dismiss}), host);
    banner->setAccessibility({.role = QAccessible::AlertMessage});
    auto* place = new BannerPlace(banner, top);
    observe(banner, [banner, place, &hub] {
        const bool shown = hub.expiry().has_value();
        untracked([&] {
            setShown(banner, shown);
            if (shown) place->place();
        });
    });
    return banner;
}

} // namespace zv
