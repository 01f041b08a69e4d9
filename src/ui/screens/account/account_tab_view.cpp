#include "ui/screens/account/account_tab_view.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/kit/signin/sign_in_buttons.h"
#include "ui/kit/signin/sign_in_style.h"

#include <QDateTime>
#include <QLineEdit>

#include <cmath>

namespace zv {
namespace {

using Strings = ZVAccountStrings;
using SyncKind = ZVAccountHub::SyncLine::Kind;

constexpr int kPhotoSide = 56;
constexpr Font kHeading{12, QFont::DemiBold};
constexpr Font kBody{13};
constexpr Font kHint{12};

QString problemText(AccountPhoto::Problem problem, const Strings& strings) {
    switch (problem) {
    case AccountPhoto::Problem::unreadable: return strings.photoUnreadable;
    case AccountPhoto::Problem::clipboardEmpty: return strings.clipboardEmpty;
    case AccountPhoto::Problem::notSaved: return strings.photoNotSaved;
    case AccountPhoto::Problem::notRemoved: return strings.photoNotRemoved;
    }
    return {};
}

QWidget* section(const LiveText& title, std::vector<LayoutItem> content) {
    content.insert(content.begin(), new Label(title, kHeading, ZVVantrell::textDim));
    return box(column({.spacing = 6}, content));
}

LiveText textOf(const Live<Strings>& strings, QString Strings::* field) {
    return fieldOf(strings, field);
}

Live<bool> signedInTo(ZVAccountHub& hub) {
    return [&hub] { return hub.session().user().has_value(); };
}

QWidget* signedOutSection(ZVAccountHub& hub, const Live<Strings>& strings) {
    auto* title = new Label(textOf(strings, &Strings::signedOutTitle), Font{15, QFont::DemiBold}, ZVVantrell::text);
    auto* text =
        (new WrappingText(textOf(strings, &Strings::signedOutText), kBody, ZVVantrell::textDim))->spaceLines(3);
    auto* buttons = row({.spacing = 10}, {grow(new ZVSignInSecondaryButton(textOf(strings, &Strings::createAccount), 32,
                                                                           [&hub] { hub.openSignIn(true); })),
                                          grow(new ZVSignInPrimaryButton(textOf(strings, &Strings::signInButton), true,
                                                                         32, [&hub] { hub.openSignIn(false); }))});
    return shownWhen([&hub] { return !hub.session().user().has_value(); },
                     box(column({.spacing = 10}, {title, text, buttons})));
}

QWidget* photoPicture(ZVAccountHub& hub) {
    auto* picture = new Canvas({kPhotoSide, kPhotoSide}, [&hub](QPainter& painter, const QRectF& bounds) {
        const Shape circle = Shape::circle(bounds.center(), kPhotoSide);
        const QImage image = hub.photo().image();
        if (image.isNull()) {
            fillShape(painter, circle, ZVTabsColor::selected);
            const auto user = hub.session().user();
            const QString initial = user && !user->name.isEmpty() ? user->name.left(1).toUpper() : QString("?");
            paintText(painter, bounds, initial, Font{22, QFont::Light}, ZVTabsColor::iconOn);
            return;
        }
        painter.save();
        painter.setClipPath(circle.path());
        painter.drawImage(bounds, image);
        painter.restore();
    });
    picture->follow([&hub] { return hub.photo().image(); }, [&hub] { return hub.session().user(); });
    picture->setAccessibility({.hidden = true});
    return picture;
}

/// The user's name and address beside the photo, and where the photo is kept.
QWidget* photoOwner(ZVAccountHub& hub, const Live<Strings>& strings) {
    const Live<bool> signedIn = signedInTo(hub);
    return box(column({.spacing = 2},
                      {shownWhen(signedIn, new Label([&hub] { return hub.session().user().value_or(ZVUser()).name; },
                                                     Font{15, QFont::DemiBold}, ZVVantrell::text)),
                       shownWhen(signedIn, new Label(
                                               [&hub] {
                                                   const auto user = hub.session().user();
                                                   return user ? user->email.value_or(QString()) : QString();
                                               },
                                               kHint, ZVVantrell::textDim)),
                       (new WrappingText(
                           [&hub, strings] {
                               const Strings texts = strings();
                               return hub.session().user() ? texts.photoInAccount : texts.photoOnComputer;
                           },
                           kHint, ZVVantrell::textDim))}));
}

/// Choose, paste and remove.
QBoxLayout* photoLinks(ZVAccountHub& hub, const Live<Strings>& strings) {
    const Live<bool> editable = [&hub] { return hub.photo().isEditable() && !hub.photo().busy(); };
    auto* choose =
        enabledWhen(editable, new SignInLink(textOf(strings, &Strings::choosePhoto), [&hub] { hub.choosePhoto(); }));
    auto* paste =
        enabledWhen(editable, new SignInLink(textOf(strings, &Strings::pastePhoto), [&hub] { hub.pastePhoto(); }));
    auto* remove = shownWhen([&hub] { return hub.photo().exists(); },
                             enabledWhen(editable, new SignInLink(textOf(strings, &Strings::removePhoto),
                                                                  [&hub] { hub.photo().remove(); })));
    return row({.spacing = 14}, {choose, paste, remove, stretch()});
}

/// Why the last change of the photo failed.
QWidget* photoProblem(ZVAccountHub& hub, const Live<Strings>& strings) {
    return shownWhen([&hub] { return hub.photo().problem().has_value(); },
                     new Label(
                         [&hub, strings] {
                             const auto problem = hub.photo().problem();
                             return problem ? problemText(*problem, strings()) : QString();
                         },
                         kHint, ZVSignInColor::errorText));
}

/// The photo, on the account when signed in and on this computer otherwise.
QWidget* photoSection(ZVAccountHub& hub, const Live<Strings>& strings) {
    auto* picture = photoPicture(hub);
    auto* owner = photoOwner(hub, strings);
    auto* links = photoLinks(hub, strings);
    auto* problem = photoProblem(hub, strings);
    return box(column({.spacing = 8}, {row({.spacing = 14}, {picture, grow(owner)}), links, problem}));
}

QWidget* nameSection(ZVAccountHub& hub, const Live<Strings>& strings) {
    auto* field = new ZVSettingsTextField(
        textOf(strings, &Strings::name),
        {[&hub] { return hub.session().user().value_or(ZVUser()).name; }, [](const QString&) {}}, {}, 260);
    if (auto* editor = field->findChild<QLineEdit*>()) {
        QObject::connect(editor, &QLineEdit::editingFinished, editor, [&hub, editor] { hub.rename(editor->text()); });
    }
    auto* error = shownWhen([&hub] { return hub.renameError().has_value(); },
                            new Label(
                                [&hub, strings] {
                                    const auto error = hub.renameError();
                                    return error ? strings().text(*error) : QString();
                                },
                                kHint, ZVSignInColor::errorText));
    return shownWhen(signedInTo(hub), section(textOf(strings, &Strings::name), {field, error}));
}

/// The profile's synchronisation.
QWidget* syncSection(ZVAccountHub& hub, const Live<Strings>& strings, const ZVAccountTabView::Now& now) {
    auto* state = new Label(
        [&hub, strings, now] {
            const auto line = hub.syncLine();
            return line ? syncLineText(*line, now(), strings()) : QString();
        },
        kBody, ZVVantrell::text);
    auto* tooLarge = shownWhen([&hub] { return hub.profileSync() && hub.profileSync()->tooLargeCount() > 0; },
                               new Label(
                                   [&hub, strings] {
                                       const int count = hub.profileSync() ? hub.profileSync()->tooLargeCount() : 0;
                                       return strings().with(strings().syncTooLarge, "n", QString::number(count));
                                   },
                                   kHint, ZVSignInColor::errorText));
    auto* hint = new WrappingText(textOf(strings, &Strings::syncHint), kHint, ZVVantrell::textDim);
    return shownWhen(signedInTo(hub), section(textOf(strings, &Strings::sync), {state, hint, tooLarge}));
}

/// The link to the producer, and the code that only this page shows.
QWidget* securitySection(ZVAccountHub& hub, const Live<Strings>& strings) {
    const auto security = [&hub] { return hub.security(); };
    auto* state = new Label(
        [security, strings] {
            const auto now = security();
            return now && now->secured ? strings().secured : strings().notSecured;
        },
        kBody, ZVVantrell::text);
    auto* code =
        shownWhen([security] { return security() && security()->code.has_value(); },
                  new Label(
                      [security] {
                          const auto now = security();
                          return now && now->code ? QString("%1").arg(*now->code, 4, 10, QChar('0')) : QString();
                      },
                      Font{24, QFont::DemiBold}.numbers().tracked(6), ZVVantrell::copper));
    auto* compare = new WrappingText(
        [security, strings] {
            const auto now = security();
            const Strings texts = strings();
            if (!now || !now->code) return texts.notSecuredHint;
            return now->peer.isEmpty() ? texts.compareCodeUnnamed : texts.with(texts.compareCode, "name", now->peer);
        },
        kHint, ZVVantrell::textDim);
    return section(textOf(strings, &Strings::security), {state, code, compare});
}

QWidget* signOutButton(ZVAccountHub& hub, const Live<Strings>& strings) {
    auto* button = shownWhen(signedInTo(hub), new ZVSignInSecondaryButton(textOf(strings, &Strings::signOut), 32,
                                                                          [&hub] { hub.signOut(); }));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedWidth(140);
    return button;
}

} // namespace

QString syncLineText(const ZVAccountHub::SyncLine& line, double now, const ZVAccountStrings& strings) {
    constexpr double kJustNowSeconds = 60;
    constexpr double kMinutesShownSeconds = 60 * 60;
    switch (line.kind) {
    case SyncKind::syncing: return strings.syncing;
    case SyncKind::offline: return strings.syncOffline;
    case SyncKind::paused: return strings.syncPaused;
    case SyncKind::synced: break;
    }
    if (!line.time) return strings.synced;
    const double ago = std::max(0.0, now - *line.time);
    if (ago < kJustNowSeconds) return strings.syncedJustNow;
    if (ago < kMinutesShownSeconds) {
        return strings.with(strings.syncedMinutesAgo, "n", QString::number(int(ago / kJustNowSeconds)));
    }
    const QString time = QDateTime::fromSecsSinceEpoch(qint64(*line.time)).toString("HH:mm");
    return strings.with(strings.syncedAt, "time", time);
}

ZVAccountTabView::ZVAccountTabView(ZVAccountHub& hub, Live<ZVAccountStrings> strings, Now now, bool showsName,
                                   QWidget* parent)
    : View(parent) {
    if (!now) now = [] { return systemClock().now(); };
    setLayout(column({.spacing = 20},
                     {signedOutSection(hub, strings), photoSection(hub, strings),
                      showsName ? nameSection(hub, strings) : nullptr, syncSection(hub, strings, now),
                      securitySection(hub, strings), aligned(signOutButton(hub, strings), Qt::AlignLeft), stretch()}));
}

} // namespace zv
