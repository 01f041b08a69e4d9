#include "ui/kit/signin/sign_in_view.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/ticker.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/kit/signin/sign_in_buttons.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace zv {
namespace {

using Step = ZVSignInModel::Step;

constexpr double kBusyOpacity = 0.4;
constexpr Font kLabelFont{12};
constexpr Font kIntroFont{13};

/// The entry that a page gives the keyboard to.
ZVSignInField firstEntry(Step step) {
    switch (step) {
    case Step::signIn:
    case Step::forgotEmail: return ZVSignInField::email;
    case Step::create: return ZVSignInField::name;
    case Step::verify:
    case Step::forgotCode: return ZVSignInField::code;
    case Step::forgotNew: return ZVSignInField::newPassword;
    }
    return ZVSignInField::email;
}

QString titleCase(const QString& name) {
    QStringList words = name.toLower().split(' ');
    for (QString& word : words) {
        if (!word.isEmpty()) word[0] = word[0].toUpper();
    }
    return words.join(' ');
}

/// Dims a block and takes it out of reach while `dimmed` holds.
QWidget* dimmedWhen(Live<bool> dimmed, QWidget* block) {
    auto* effect = new QGraphicsOpacityEffect(block);
    block->setGraphicsEffect(effect);
    observe(block, [block, effect, dimmed] {
        const bool isDimmed = dimmed();
        effect->setOpacity(isDimmed ? kBusyOpacity : 1);
        effect->setEnabled(isDimmed);
        block->setEnabled(!isDimmed);
    });
    return block;
}

} // namespace

ZVSignInView::ZVSignInView(std::shared_ptr<ZVSignInModel> model, const QString& appName, Live<ZVSignInStrings> strings,
                           Options options, QWidget* parent)
    : View(parent), model_(std::move(model)), strings_(std::move(strings)), options_(std::move(options)) {
    const bool standsAlone = options_.onCancel && !options_.inWindow;
    QWidget* normal = shownWhen([this] { return !model_->unreachable(); },
                                box(column({.spacing = 12}, {title(), errorPlate(), form(), busyBlock()})));
    auto* unreachable =
        new ZVUnreachableView(strings_, [this] { model_->back(); }, [this] { model_->startTryAgain(); });
    shownWhen([this] { return model_->unreachable().has_value(); }, unreachable);

    setLayout(column({.spacing = 12, .padding = standsAlone ? QMargins(28, 16, 28, 24) : QMargins()},
                     {standsAlone ? brandLine(appName) : nullptr, unreachable, normal}));
    setFixedWidth(ZVSignInMetrics::card + (standsAlone ? 56 : 0));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followFocus();
    submitFullCode();
}

// Small helpers

LiveText ZVSignInView::text(Text field) const {
    return fieldOf(strings_, field);
}

Live<bool> ZVSignInView::on(std::vector<Step> steps) const {
    return [model = model_, steps] { return std::ranges::find(steps, model->step()) != steps.end(); };
}

Live<bool> ZVSignInView::idleOn(std::vector<Step> steps) const {
    return [model = model_, steps] { return !model->busy() && std::ranges::find(steps, model->step()) != steps.end(); };
}

Action ZVSignInView::goTo(Step step) const {
    return [model = model_, step] { model->go(step); };
}

Action ZVSignInView::submit() const {
    return [model = model_] { model->start(); };
}

Action ZVSignInView::providerAction(ZVIdentityKind kind) const {
    const Action& given = kind == ZVIdentityKind::google ? options_.social.google : options_.social.apple;
    if (given) return given;
    return [model = model_, kind] { model->start(kind); };
}

// Blocks, top to bottom

QWidget* ZVSignInView::brandLine(const QString& appName) {
    constexpr Font kBrandFont = Font{13}.tracked(4.16);
    auto* brand = (new Label("VANTRELL ", kBrandFont, ZVVantrell::text))->fixed();
    auto* name = (new Label(appName, kBrandFont, ZVVantrell::copper))->fixed();
    auto* line = box(row({.padding = {0, 0, 0, 2}}, {stretch(), brand, name, stretch()}));
    line->setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    line->followName(QString("Vantrell " + titleCase(appName)));
    return line;
}

QWidget* ZVSignInView::title() {
    auto* heading = (new WrappingText(
                         [this] {
                             const ZVSignInStrings strings = strings_();
                             switch (model_->step()) {
                             case Step::signIn: return strings.signInTitle;
                             case Step::create: return strings.createTitle;
                             case Step::verify: return strings.verifyTitle;
                             case Step::forgotEmail: return strings.forgotTitle;
                             case Step::forgotCode: return strings.forgotCodeTitle;
                             case Step::forgotNew: return strings.forgotNewTitle;
                             }
                             return QString();
                         },
                         Font{20, QFont::DemiBold}, ZVVantrell::text))
                        ->aligned(Qt::AlignHCenter);
    heading->setAccessibility({.role = QAccessible::Heading});
    heading->setContentsMargins(0, 0, 0, 4);
    return heading;
}

QWidget* ZVSignInView::errorPlate() {
    const auto message = [this] {
        const auto error = model_->error();
        return error ? strings_().text(*error) : std::nullopt;
    };
    return shownWhen([message] { return message().has_value(); },
                     new ErrorPlate([message] { return message().value_or(QString()); }));
}

QWidget* ZVSignInView::form() {
    auto* intro = (new WrappingText(text(&ZVSignInStrings::forgotIntro), kIntroFont, ZVVantrell::textDim))
                      ->spaceLines(3)
                      ->aligned(Qt::AlignHCenter);
    auto* mismatch =
        shownWhen([this] { return model_->passwordsMismatch(); },
                  new Label(text(&ZVSignInStrings::passwordsMismatch), kLabelFont, ZVSignInColor::mismatch));
    auto* content = box(column(
        {.spacing = 12}, {
                             providerBlock(),
                             shownWhen(on({Step::forgotEmail}), intro),
                             shownWhen(on({Step::verify, Step::forgotCode}), codeBlock()),
                             shownWhen(on({Step::create}), entryBlock(Field::name)),
                             shownWhen(on({Step::signIn, Step::create, Step::forgotEmail}), entryBlock(Field::email)),
                             shownWhen(on({Step::signIn, Step::create}), entryBlock(Field::password)),
                             shownWhen(on({Step::forgotNew}), entryBlock(Field::newPassword)),
                             shownWhen(on({Step::forgotNew}),
                                       box(column({.spacing = 5}, {entryBlock(Field::confirmPassword), mismatch}))),
                             shownWhen([this] { return !model_->busy(); }, primaryRow()),
                             shownWhen(idleOn({Step::verify, Step::forgotCode}), resendLine()),
                             links(),
                         }));
    return dimmedWhen([this] { return model_->busy(); }, content);
}

QWidget* ZVSignInView::providerBlock() {
    const auto offers = [this](ZVIdentityKind kind) {
        const Action& given = kind == ZVIdentityKind::google ? options_.social.google : options_.social.apple;
        return Live<bool>([this, kind, given = bool(given)] { return given || model_->providers()[kind] != nullptr; });
    };
    const auto button = [&](ZVIdentityKind kind, Text title) {
        return shownWhen(offers(kind), new ZVProviderButton(kind, text(title), false, providerAction(kind)));
    };
    auto* divider = new ZVOrDivider(text(&ZVSignInStrings::orWord));
    divider->setContentsMargins(0, 4, 0, 4);
    auto* block = box(column({.spacing = 12}, {button(ZVIdentityKind::apple, &ZVSignInStrings::apple),
                                               button(ZVIdentityKind::google, &ZVSignInStrings::google),
                                               shownWhen([this] { return !model_->busy(); }, divider)}));
    return shownWhen(
        [this, offers] {
            const bool onItsPage = model_->step() == Step::signIn || model_->step() == Step::create;
            return onItsPage && (offers(ZVIdentityKind::apple)() || offers(ZVIdentityKind::google)());
        },
        block);
}

QWidget* ZVSignInView::labelled(Text label, QWidget* entry) {
    return box(column({.spacing = 5}, {new Label(text(label), kLabelFont, ZVVantrell::textDim), entry}));
}

QWidget* ZVSignInView::entryBlock(Field field) {
    using Kind = SignInField::Kind;
    SignInField::Options entry{.strings = strings_, .onSubmit = submit()};
    Text label = &ZVSignInStrings::email;
    switch (field) {
    case Field::email: entry.text = bindTo(model_->email); break;
    case Field::name:
        entry.text = bindTo(model_->name);
        entry.kind = Kind::name;
        label = &ZVSignInStrings::name;
        break;
    case Field::password:
        entry.text = bindTo(model_->password);
        entry.secure = true;
        entry.kind = Kind::password;
        // A new account's password is a new one, with its rule as the prompt.
        entry.placeholder = [this] { return model_->step() == Step::create ? strings_().passwordHint : QString(); };
        label = &ZVSignInStrings::password;
        break;
    case Field::newPassword:
        entry.text = bindTo(model_->newPassword);
        entry.secure = true;
        entry.kind = Kind::newPassword;
        entry.placeholder = text(&ZVSignInStrings::passwordHint);
        label = &ZVSignInStrings::newPassword;
        break;
    case Field::confirmPassword:
        entry.text = bindTo(model_->confirmPassword);
        entry.secure = true;
        entry.kind = Kind::newPassword;
        entry.invalid = [this] { return model_->passwordsMismatch(); };
        label = &ZVSignInStrings::confirmPassword;
        break;
    case Field::code: break;
    }
    entry.label = text(label);
    entry.id = field;
    auto* view = new SignInField(std::move(entry), focus_);
    // The editor exists once the view knows its environment.
    entries_[field] = [view] { return view->editor(); };
    return labelled(label, view);
}

QWidget* ZVSignInView::codeBlock() {
    auto* sentTo = (new WrappingText(text(&ZVSignInStrings::codeSentTo), kIntroFont, ZVVantrell::textDim))
                       ->spaceLines(3)
                       ->aligned(Qt::AlignHCenter);
    auto* address = (new WrappingText([this] { return model_->trimmedEmail(); }, kIntroFont, ZVVantrell::text))
                        ->aligned(Qt::AlignHCenter);
    auto* cells = new CodeCells({[this] { return model_->code(); }, [this](QString code) { model_->code = code; }},
                                text(&ZVSignInStrings::codeLabel), focus_, submit());
    entries_[Field::code] = [cells] { return cells->editor(); };
    return box(column({.spacing = 0}, {sentTo, address, column({.padding = {0, 10, 0, 4}}, {cells})}));
}

QWidget* ZVSignInView::primaryRow() {
    const LiveText title = [this] {
        const ZVSignInStrings strings = strings_();
        switch (model_->step()) {
        case Step::signIn: return strings.signInButton;
        case Step::create:
        case Step::forgotCode: return strings.continueButton;
        case Step::verify: return strings.verifyButton;
        case Step::forgotEmail: return strings.sendCodeButton;
        case Step::forgotNew: return strings.resetButton;
        }
        return QString();
    };
    auto* primary =
        new ZVSignInPrimaryButton(title, [this] { return model_->canSubmit(); }, ZVSignInMetrics::button, submit());
    QWidget* cancel = nullptr;
    if (options_.onCancel) {
        cancel = new ZVSignInSecondaryButton(options_.cancelTitle, ZVSignInMetrics::button,
                                             [this] { callHost(options_.onCancel); });
    }
    return box(row({.spacing = 10, .padding = {0, 4, 0, 0}}, {cancel ? grow(cancel) : LayoutItem(), grow(primary)}));
}

QWidget* ZVSignInView::resendLine() {
    constexpr Font kLineFont = Font{12}.numbers();
    // The model's clock is the wall clock, or a test's.
    const auto ticks = std::make_shared<Observable<int>>(0);
    const auto secondsSinceSent = [this, ticks] {
        (void)(*ticks)();
        const auto sent = model_->codeSentAt();
        return sent ? std::optional(model_->currentDate() - *sent) : std::nullopt;
    };
    const auto left = [secondsSinceSent](double lifetime) {
        const auto since = secondsSinceSent();
        return since ? std::max(0.0, lifetime - *since) : (lifetime == ZVSignInModel::codeLifetime ? lifetime : 0.0);
    };
    auto* expiry =
        (new Label(
             [this, left] {
                 const double seconds = left(ZVSignInModel::codeLifetime);
                 const ZVSignInStrings strings = strings_();
                 return seconds > 0 ? strings.codeExpiresIn + ' ' + ZVSignInModel::clock(seconds) : strings.codeExpired;
             },
             kLineFont, ZVVantrell::textDim))
            ->shrinkTo(0.85);
    auto* wait = (new Label(
                      [this, left] {
                          return strings_().resendIn + ' ' + ZVSignInModel::clock(left(ZVSignInModel::resendCooldown));
                      },
                      kLineFont, ZVVantrell::textDim))
                     ->fixed();
    auto* resend = new SignInLink(text(&ZVSignInStrings::resend), [model = model_] { model->startResend(); });
    shownWhen([left] { return left(ZVSignInModel::resendCooldown) > 0; }, wait);
    shownWhen([left] { return left(ZVSignInModel::resendCooldown) <= 0; }, resend);
    auto* line = box(row({.spacing = 4}, {stretch(), expiry, (new Label("·", kLineFont, ZVVantrell::textDim))->fixed(),
                                          wait, resend, stretch()}));
    if (!environment().zvStaticRendering) {
        new ZVTicking(line, ZVTicker::every(1), [ticks] { *ticks = (*ticks).peek() + 1; });
    }
    return line;
}

QWidget* ZVSignInView::links() {
    const auto link = [this](Text title, Action action) { return new SignInLink(text(title), std::move(action)); };
    auto* signInLinks = shownWhen(idleOn({Step::signIn}),
                                  box(row({}, {link(&ZVSignInStrings::forgotLink, goTo(Step::forgotEmail)), stretch(8),
                                               link(&ZVSignInStrings::createLink, goTo(Step::create))})));
    auto* footer = shownWhen(
        idleOn({Step::create}),
        box(row({.spacing = 4},
                {stretch(), (new Label(text(&ZVSignInStrings::haveAccount), kLabelFont, ZVVantrell::textDim))->fixed(),
                 link(&ZVSignInStrings::signInLink, goTo(Step::signIn)), stretch()})));
    auto* otherEmail =
        shownWhen(idleOn({Step::verify, Step::forgotCode}), link(&ZVSignInStrings::otherEmail, [model = model_] {
                      if (model->step() == Step::verify) return model->changeEmail();
                      model->go(Step::forgotEmail);
                  }));
    auto* backToSignIn = shownWhen(idleOn({Step::forgotEmail, Step::forgotNew}),
                                   link(&ZVSignInStrings::backToSignIn, goTo(Step::signIn)));
    return box(column({.spacing = 12}, {signInLinks, footer, aligned(otherEmail, Qt::AlignHCenter),
                                        aligned(backToSignIn, Qt::AlignHCenter)}));
}

QWidget* ZVSignInView::busyBlock() {
    auto* words = new Label(
        [this] {
            const ZVSignInStrings strings = strings_();
            const bool signingIn = model_->step() == Step::signIn || model_->identityBusy().has_value();
            return signingIn ? strings.signingIn : strings.working;
        },
        Font{14, QFont::DemiBold}, ZVTabsColor::iconOn);
    auto* plate = new Panel(Plate{ZVSignInMetrics::radius, ZVTabsColor::selected},
                            row({.spacing = 10}, {stretch(), new ZVSignInSpinner, words->fixed(), stretch()}));
    plate->setFixedHeight(ZVSignInMetrics::button);
    plate->setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    plate->followName([words] { return words->text(); });
    auto* cancel =
        new ZVSignInSecondaryButton(text(&ZVSignInStrings::cancel), 32, [model = model_] { model->cancel(); });
    return shownWhen([this] { return model_->busy() && !model_->unreachable(); },
                     box(column({.spacing = 12, .padding = {0, 4, 0, 0}}, {plate, cancel})));
}

// Behaviour

void ZVSignInView::followFocus() {
    observe(this, [this] {
        const Field first = firstEntry(model_->step());
        untracked([&] { focus_ = first; });
    });
    // While the service answers the fields are out of reach, and the one that had the keyboard loses it. They take
    // it back when they return, since the field that is drawn as focused is where a person goes on typing.
    observe(this, [this] {
        if (model_->busy() || model_->unreachable().has_value()) return;
        untracked([this] { QMetaObject::invokeMethod(this, [this] { takeFocus(); }, Qt::QueuedConnection); });
    });
}

void ZVSignInView::takeFocus() {
    const auto field = focus_.peek();
    QLineEdit* editor = field ? entry(*field) : nullptr;
    if (editor && editor->isVisible() && !editor->hasFocus()) editor->setFocus(Qt::OtherFocusReason);
}

void ZVSignInView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    // The window takes the keyboard only once it is active, after it has shown.
    QMetaObject::invokeMethod(this, [this] { takeFocus(); }, Qt::QueuedConnection);
}

bool ZVSignInView::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !window()->focusWidget()) takeFocus();
    return View::event(event);
}

void ZVSignInView::submitFullCode() {
    // Only a change counts: a page that opens with a whole code waits for the user.
    auto previous = std::make_shared<QString>(model_->code.peek());
    observe(this, [this, previous] {
        const QString code = model_->code();
        if (code == *previous) return;
        *previous = code;
        untracked([&] {
            if (code.size() == ZVSignInModel::codeLength && !model_->busy()) model_->start();
        });
    });
}

void ZVSignInView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (model_->busy()) return model_->cancel();
        if (model_->unreachable()) return model_->back();
        if (options_.onCancel) return callHost(options_.onCancel);
    }
    View::keyPressEvent(event);
}

QSize ZVSignInView::sizeHint() const {
    const int width = minimumWidth();
    return {width,
            layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height()};
}

void ZVSignInView::paint(QPainter& painter) {
    painter.fillRect(bounds(), QColor(ZVVantrell::bg));
}

} // namespace zv
