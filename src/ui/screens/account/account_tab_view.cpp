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
    const auto text = [strings](QString Strings::* field) { return fieldOf(strings, field); };
    const Live<bool> signedIn = [&hub] { return hub.session().user().has_value(); };
    const Live<bool> signedOut = [&hub] { return !hub.session().user().has_value(); };

    // Nobody signed in
    auto* outTitle = new Label(text(&Strings::signedOutTitle), Font{15, QFont::DemiBold}, ZVVantrell::text);
    auto* outText = (new WrappingText(text(&Strings::signedOutText), kBody, ZVVantrell::textDim))->spaceLines(3);
    auto* outButtons = row(
        {.spacing = 10},
        {grow(new ZVSignInSecondaryButton(text(&Strings::createAccount), 32, [&hub] { hub.openSignIn(true); })),
         grow(new ZVSignInPrimaryButton(text(&Strings::signInButton), true, 32, [&hub] { hub.openSignIn(false); }))});
    auto* out = shownWhen(signedOut, box(column({.spacing = 10}, {outTitle, outText, outButtons})));

    // The photo, on the account when signed in and on this computer otherwise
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
    auto* who = box(column(
        {.spacing = 2}, {shownWhen(signedIn, new Label([&hub] { return hub.session().user().value_or(ZVUser()).name; },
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
    const Live<bool> editable = [&hub] { return hub.photo().isEditable() && !hub.photo().busy(); };
    auto* choose = enabledWhen(editable, new SignInLink(text(&Strings::choosePhoto), [&hub] { hub.choosePhoto(); }));
    auto* paste = enabledWhen(editable, new SignInLink(text(&Strings::pastePhoto), [&hub] { hub.pastePhoto(); }));
    auto* remove =
        shownWhen([&hub] { return hub.photo().exists(); },
                  enabledWhen(editable, new SignInLink(text(&Strings::removePhoto), [&hub] { hub.photo().remove(); })));
    auto* problem = shownWhen([&hub] { return hub.photo().problem().has_value(); },
                              new Label(
                                  [&hub, strings] {
                                      const auto problem = hub.photo().problem();
                                      return problem ? problemText(*problem, strings()) : QString();
                                  },
                                  kHint, ZVSignInColor::errorText));
    auto* photo = box(column({.spacing = 8}, {row({.spacing = 14}, {picture, grow(who)}),
                                              row({.spacing = 14}, {choose, paste, remove, stretch()}), problem}));

    // The name
    auto* nameField = new ZVSettingsTextField(
        text(&Strings::name), {[&hub] { return hub.session().user().value_or(ZVUser()).name; }, [](const QString&) {}},
        {}, 260);
    if (auto* editor = nameField->findChild<QLineEdit*>()) {
        QObject::connect(editor, &QLineEdit::editingFinished, editor, [&hub, editor] { hub.rename(editor->text()); });
    }
    auto* renameError = shownWhen([&hub] { return hub.renameError().has_value(); },
                                  new Label(
                                      [&hub, strings] {
                                          const auto error = hub.renameError();
                                          return error ? strings().text(*error) : QString();
                                      },
                                      kHint, ZVSignInColor::errorText));
    QWidget* name = showsName ? shownWhen(signedIn, section(text(&Strings::name), {nameField, renameError})) : nullptr;

    // The profile's synchronisation
    auto* syncState = new Label(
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
    auto* sync = shownWhen(
        signedIn,
        section(text(&Strings::sync),
                {syncState, (new WrappingText(text(&Strings::syncHint), kHint, ZVVantrell::textDim)), tooLarge}));

    // The link to the producer, and the code that only this page shows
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
    auto* link = section(text(&Strings::security), {state, code, compare});

    auto* signOut =
        shownWhen(signedIn, new ZVSignInSecondaryButton(text(&Strings::signOut), 32, [&hub] { hub.signOut(); }));
    signOut->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    signOut->setFixedWidth(140);

    setLayout(column({.spacing = 20}, {out, photo, name, sync, link, aligned(signOut, Qt::AlignLeft), stretch()}));
}

} // namespace zv
