#include "ui/screens/entry/join_screen.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/kit/signin/sign_in_buttons.h"
#include "ui/kit/signin/sign_in_screen.h"
#include "ui/kit/signin/sign_in_strings.h"
#include "ui/screens/entry/idle_screen.h"
#include "ui/screens/session/support/view_slot.h"

#include <QLineEdit>
#include <QPainter>

namespace zv {
namespace {

constexpr int kControlHeight = 38;
constexpr double kFieldCorner = 7;
const QString kPrompt = QString("https://") + QChar(0x2026);

template <typename Key>
LiveText live(const L10n& t, Key key) {
    return [t, key] { return t(key); };
}

/// The sign-in texts of the interface language, read afresh each time.
LiveText signIn(const L10n& t, QString ZVSignInStrings::* text) {
    return [t, text] { return (t.lang() == ZVLang::ru ? ZVSignInStrings::ru() : ZVSignInStrings::en()).*text; };
}

/// Tells whether a widget has the keyboard.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* watched, Observable<bool>& flag) : QObject(watched), flag_(flag) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) flag_ = true;
        if (event->type() == QEvent::FocusOut) flag_ = false;
        return false;
    }

private:
    Observable<bool>& flag_;
};

/// The link field's content: the editor, or for a picture a text in its place. Which of them is known only once the
/// field shows, since its place, and with it the environment, may change up to then.
class LinkEntry : public View {
public:
    /// `chosen` learns whether the picture's text was chosen.
    LinkEntry(QWidget* editor, QWidget* picture, std::function<void(bool still)> chosen)
        : editor_(editor), picture_(picture), chosen_(std::move(chosen)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setLayout(layers({editor, picture}));
        setFocusProxy(editor);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Show && chosen_) {
            const bool still = environment().zvStaticRendering;
            setShown(editor_, !still);
            setShown(picture_, still);
            std::exchange(chosen_, {})(still);
        }
        return View::event(event);
    }

private:
    QWidget* editor_;
    QWidget* picture_;
    std::function<void(bool)> chosen_;
};

} // namespace

ArtistJoinScreen::ArtistJoinScreen(ArtistIdle& idle, ZVAccountHub& hub, L10n strings, QWidget* parent)
    : View(parent), idle_(idle), hub_(hub), t_(std::move(strings)) {
    auto* title = (new WrappingText(live(t_, RK::gj_v2_t), Font{20, QFont::DemiBold}, ZVVantrell::text))
                      ->aligned(Qt::AlignHCenter);
    title->setAccessibility({.role = QAccessible::Heading});
    auto* caption = new Label(live(t_, RK::gj_v2_field), Font{12}, ZVVantrell::textDim);
    auto* join = new ZVSignInPrimaryButton(live(t_, RK::gj_join), true, kControlHeight, [this] { idle_.join(); });

    const L10n t = t_;
    const ArtistIdle* model = &idle_;
    const auto message = [model]() -> std::optional<ArtistIdleScreen::Message> {
        const ArtistIdle::Check shown = model->shown();
        if (shown.kind == ArtistIdle::Check::foreign) return ArtistIdleScreen::Message{RK::gj_foreign, true};
        if (shown.kind == ArtistIdle::Check::bad) return ArtistIdleScreen::Message{RK::gj_idle_bad, true};
        if (shown.kind == ArtistIdle::Check::ok && shown.target) {
            return ArtistIdleScreen::Message{RK::gj_idle_to, false, shown.target};
        }
        return std::nullopt;
    };
    auto* check = (new WrappingText(
                       [message, t] {
                           const auto said = message();
                           if (!said) return QString();
                           QString text = t(said->key);
                           return said->host ? text.replace("{h}", *said->host) : text;
                       },
                       Font{12},
                       [message] {
                           const auto said = message();
                           return said && said->warns ? ZVVantrell::amber : ZVVantrell::textDim;
                       }))
                      ->aligned(Qt::AlignHCenter);
    QWidget* shownCheck = shownWhen([message] { return message().has_value(); }, check);

    auto* column =
        box(zv::column({.spacing = 12}, {title, box(zv::column({.spacing = 5}, {caption, makeLinkField()})), join,
                                         shownCheck, new ZVOrDivider(signIn(t_, &ZVSignInStrings::orSignIn)),
                                         aligned(makeSignInRow(), Qt::AlignHCenter)}));
    column->setFixedWidth(card);
    setLayout(zv::column({}, {new ZVSignInTitleBar("ARTIST"),
                              grow(box(zv::column({.align = Qt::AlignCenter}, {stretch(), column, stretch()})))}));
}

void ArtistJoinScreen::showEvent(QShowEvent* event) {
    View::showEvent(event);
    // The caret lands in the field each time the screen shows, once the field itself shows.
    post([field = editor_] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

void ArtistJoinScreen::paint(QPainter& painter) {
    painter.fillRect(rect(), ZVVantrell::bg);
}

QWidget* ArtistJoinScreen::makeLinkField() {
    const auto focused = std::make_shared<Observable<bool>>(false);
    const auto still = std::make_shared<Observable<bool>>(false);
    QLineEdit* editor =
        boundLineEdit(live(t_, RK::gj_v2_field),
                      {[this] { return idle_.linkText(); }, [this](QString text) { idle_.linkText = text; }}, kPrompt,
                      ZVVantrell::quiet);
    editor->setFont(Font{13}.qfont());
    QObject::connect(editor, &QLineEdit::returnPressed, this, [this] { idle_.join(); });
    new FocusWatch(editor, *focused);
    auto* picture = new Label([this] { return idle_.linkText().isEmpty() ? kPrompt : idle_.linkText(); }, Font{13},
                              [this] { return idle_.linkText().isEmpty() ? ZVVantrell::quiet : ZVVantrell::text; });
    auto* entry = new LinkEntry(editor, picture, [this, editor, still](bool drawnStill) {
        *still = drawnStill;
        if (!drawnStill) editor_ = editor;
    });
    auto* field = new Panel(
        [focused, still] {
            return Plate{kFieldCorner, ZVVantrell::panel,
                         focused->get() || still->get() ? ZVVantrell::copper : ZVVantrell::lineStrong};
        },
        row({.padding = pad(12, 0)}, {entry}));
    field->setFixedHeight(kControlHeight);
    field->setFocusProxy(entry);
    return field;
}

QWidget* ArtistJoinScreen::makeSignInRow() {
    constexpr int kEmailHeight = 36;
    ZVAccountHub* hub = &hub_;
    return switched(
        [hub] { return std::pair(bool(hub->providers().apple), bool(hub->providers().google)); },
        [this, hub](std::pair<bool, bool> offered) {
            const auto provider = [hub](ZVIdentityKind kind) {
                return [hub, kind] {
                    if (const auto model = hub->beginWindowSignIn(ZVSignInModel::Step::signIn)) model->start(kind);
                };
            };
            return box(row(
                {.spacing = 10, .align = Qt::AlignVCenter},
                {offered.first ? new ZVProviderButton(ZVIdentityKind::apple, signIn(t_, &ZVSignInStrings::appleShort),
                                                      true, provider(ZVIdentityKind::apple))
                               : nullptr,
                 offered.second
                     ? new ZVProviderButton(ZVIdentityKind::google, signIn(t_, &ZVSignInStrings::googleShort), true,
                                            provider(ZVIdentityKind::google))
                     : nullptr,
                 new ZVSignInSecondaryButton(signIn(t_, &ZVSignInStrings::emailShort), kEmailHeight, [hub] {
                     std::ignore = hub->beginWindowSignIn(ZVSignInModel::Step::signIn);
                 })}));
        });
}

} // namespace zv
