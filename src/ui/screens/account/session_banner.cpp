#include "ui/screens/account/session_banner.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/signin/sign_in_buttons.h"
#include "ui/kit/signin/sign_in_style.h"

#include <QEvent>

#include <algorithm>

namespace zv {
namespace {

/// Keeps the banner centred near the top of its host as the host changes size.
class BannerPlace : public QObject {
public:
    BannerPlace(QWidget* banner, int top) : QObject(banner), banner_(banner), top_(top) {
        banner->parentWidget()->installEventFilter(this);
    }

    void place() {
        constexpr int kSideMargin = 12;
        QWidget* host = banner_->parentWidget();
        // As wide as its words, but never wider than the host: the text wraps instead.
        const int width = std::min(banner_->sizeHint().width(), host->width() - 2 * kSideMargin);
        const int height = banner_->hasHeightForWidth() ? banner_->heightForWidth(width) : banner_->sizeHint().height();
        banner_->resize(width, height);
        banner_->move((host->width() - width) / 2, top_);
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
    auto* text = new WrappingText(
        [&hub, strings] {
            const auto reason = hub.expiry();
            const bool blocked = reason == ZVAccountSession::ExpiryReason::accountBlocked;
            return blocked ? strings().accountBlocked : strings().sessionExpired;
        },
        Font{12}, ZVSignInColor::errorText);
    auto* signIn = new SignInLink(fieldOf(strings, &ZVAccountStrings::signInButton), [&hub] { hub.openSignIn(false); });
    auto* dismiss = new SignInLink(fieldOf(strings, &ZVAccountStrings::dismiss), [&hub] { hub.dismissExpiry(); });
    auto* banner = new Panel(Plate{8, ZVSignInColor::errorBG, ZVSignInColor::alert.opacity(0.35)},
                             row({.spacing = 12, .padding = pad(14, 8)}, {grow(text), signIn, dismiss}), host);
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
