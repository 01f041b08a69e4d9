#include "ui/screens/account/account_button.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/kit/signin/sign_in_buttons.h"

#include <QPainterPath>

namespace zv {
namespace {

constexpr int kSide = 26;

QString initialsOf(const QString& name) {
    QString initials;
    for (const QString& word : name.split(' ', Qt::SkipEmptyParts)) {
        initials += word.front().toUpper();
        if (initials.size() == 2) break;
    }
    return initials;
}

} // namespace

ZVAccountButton::ZVAccountButton(ZVAccountHub& hub, Live<ZVAccountStrings> strings, bool shownOpen, Action openSettings,
                                 QWidget* parent)
    : Button({}, parent), open_(shownOpen) {
    setFixedSize(kSide, kSide);
    setAction([this] { open_ = !open_.peek(); });
    followName(fieldOf(strings, &ZVAccountStrings::account));
    follow([&hub] { return hub.photo().image(); }, [&hub] { return hub.session().user(); });
    Popover::attach(this, bindTo(open_), [this, &hub, strings, openSettings] {
        return accountMenu(hub, strings, openSettings, [this] { open_ = false; });
    });
    paintUser_ = [&hub](QPainter& painter, const QRectF& bounds) {
        const Shape circle = Shape::circle(bounds.center(), kSide);
        const QImage photo = hub.photo().image();
        if (!photo.isNull()) {
            painter.save();
            painter.setClipPath(circle.path());
            painter.drawImage(bounds, photo);
            painter.restore();
            return;
        }
        fillShape(painter, circle, ZVTabsColor::selected);
        const auto user = hub.session().user();
        if (user) {
            paintText(painter, bounds, initialsOf(user->name), Font{11, QFont::DemiBold}, ZVTabsColor::iconOn);
        } else {
            paintSymbol(painter, bounds, "person.fill", 12, ZVTabsColor::iconOn);
        }
    };
}

void ZVAccountButton::paint(QPainter& painter) {
    paintUser_(painter, bounds());
    if (isDown() || open_()) strokeBorder(painter, Shape::circle(bounds().center(), kSide), ZVVantrell::copper, 1.5);
}

Shape ZVAccountButton::focusShape() const {
    return Shape::circle(bounds().center(), kSide);
}

QWidget* accountMenu(ZVAccountHub& hub, const Live<ZVAccountStrings>& strings, Action openSettings, Action close) {
    const auto closing = [close](Action action) {
        return [close, action] {
            callHost(close);
            callHost(action);
        };
    };
    const auto field = [&](QString ZVAccountStrings::* member) { return fieldOf(strings, member); };
    const Live<bool> signedIn = [&hub] { return hub.session().user().has_value(); };
    auto* name = new Label([&hub] { return hub.session().user() ? hub.session().user()->name : QString(); },
                           Font{13, QFont::DemiBold}, ZVVantrell::text);
    auto* email =
        new Label([&hub] { return hub.session().user() ? hub.session().user()->email.value_or("") : QString(); },
                  Font{12}, ZVVantrell::textDim);
    auto* signedOut = new Label(field(&ZVAccountStrings::signedOutTitle), Font{13, QFont::DemiBold}, ZVVantrell::text);
    auto* settings = new SignInLink(field(&ZVAccountStrings::accountSettings), closing(openSettings));
    auto* signOut = new SignInLink(field(&ZVAccountStrings::signOut), closing([&hub] { hub.signOut(); }));
    auto* signIn = new ZVSignInPrimaryButton(field(&ZVAccountStrings::signInButton), true, 30,
                                             closing([&hub] { hub.openSignIn(false); }));
    auto* create = new ZVSignInSecondaryButton(field(&ZVAccountStrings::createAccount), 30,
                                               closing([&hub] { hub.openSignIn(true); }));
    auto* menu = box(column({.spacing = 8, .padding = pad(14, 12)},
                            {shownWhen(signedIn, name), shownWhen(signedIn, email),
                             shownWhen([signedIn] { return !signedIn(); }, signedOut),
                             shownWhen([signedIn] { return !signedIn(); }, signIn),
                             shownWhen([signedIn] { return !signedIn(); }, create), horizontalRule(ZVVantrell::line),
                             aligned(settings, Qt::AlignLeft), aligned(shownWhen(signedIn, signOut), Qt::AlignLeft)}));
    menu->setFixedWidth(240);
    return menu;
}

} // namespace zv
