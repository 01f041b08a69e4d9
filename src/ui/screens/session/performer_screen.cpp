#include "ui/screens/session/performer_screen.h"

#include "runtime/event_loop.h"
#include "ui/kit/chrome/live_preview.h"
#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/chrome/split_row.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/bottom/artist_bottom_bar.h"
#include "ui/screens/session/header/artist_header.h"
#include "ui/screens/session/keys/artist_keys.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/notepad/notepad_window.h"
#include "ui/screens/session/notepad/text_panel.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/support/model_bindings.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/view_slot.h"
#include "ui/screens/texts/performer_controls.h"

#include <QApplication>

#include <utility>

namespace zv {

PerformerScreen::PerformerScreen(std::shared_ptr<SessionModel> model, L10n strings, Options options, QWidget* parent)
    : View(parent),
      model_(std::move(model)),
      base_(std::move(strings)),
      options_(std::move(options)),
      hub_(options_.meters ? options_.meters : std::make_shared<MeterHub>()),
      view_(options_.viewState ? options_.viewState : std::make_shared<ArtistViewState>(options_.defaults)) {
    enum class Content { session, idle, signIn };
    const PerformerEnvironment& environment = options_.environment;
    content_ = switched(
        [this, &environment] {
            if (!options_.idle()) return Content::session;
            if (environment.signInScreen && environment.showsSignIn()) return Content::signIn;
            return environment.idleScreen ? Content::idle : Content::session;
        },
        [this, &environment](Content content) {
            switch (content) {
            case Content::idle: return environment.idleScreen();
            case Content::signIn: return environment.signInScreen();
            case Content::session: break;
            }
            return makeSession();
        });
    content_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // The idle, join and sign-in screens show where Tab has taken the keyboard, as the session does.
    performerFocusRing(content_, ZVKeyboardFocusCue::shared().visible);
    placeOver(this, content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PerformerScreen::~PerformerScreen() {
    // The views refer to the model, the hub and the view state, which would otherwise go first.
    delete content_;
}

QWidget* PerformerScreen::makeSession() {
    SessionModel& model = *model_;
    const SessionTexts t(base_, model);
    auto* header = new ArtistHeader(model, t, options_.environment);
    constexpr int kInset = ArtistLayout::rowInset;
    auto* session = new Panel(Plate{.fill = ZVVantrell::bg},
                              column({}, {header, grow(row({.padding = {kInset, kInset, kInset, 0}}, {makeSplitRow()})),
                                          new ArtistBottomBar(model, t, *hub_)}));
    session->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    session->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    zvQuickHelpHost(session, model.clock());
    performerControls(session, ZVKeyboardFocusCue::shared().visible);
    observe(session, [session, &model, t] {
        ZVRedraw::hit("screen");
        setEnvironment(session, &Environment::zvQuickHelpOn, model.quickHelp());
        setEnvironment(session, &Environment::zvShowNumbers, model.showNumbers());
        setEnvironment(session, &Environment::locale, QLocale(t.lang() == ZVLang::ru ? "ru_RU" : "en_US"));
    });
    new NotepadWindowHost(session, model, t, options_.defaults);
    new ZVLivePreview(session, [this](bool shown) { sessionShown(shown); });
    return session;
}

QWidget* PerformerScreen::makeSplitRow() {
    SessionModel& model = *model_;
    const SessionTexts t(base_, model);
    ZVSplitRow::Options split{
        .open = {[&model] { return model.textOpen(); }, [&model](bool open) { showTextPanel(model, open); }},
        .label = t.live(K::text_edge),
        .width = options_.textWidth};
    if (options_.defaults) split.store.emplace(ArtistLayout::textWidthKey, *options_.defaults);
    stage_ = new ArtistStage(model, t, *hub_, *view_, options_.environment);
    return new ZVSplitRow(std::move(split), stage_, new TextPanel(model, t));
}

void PerformerScreen::sessionShown(bool shown) {
    // A picture that is being drawn must not take the shortcuts from the live window.
    if (shown && !environment().zvStaticRendering) {
        ZVKeyboardFocusCue::shared().install();
        ArtistKeys::shared().install(*model_, view_, base_, *this);
        placeKeyboard();
    }
    if (options_.meters) return;
    if (shown) {
        hub_->start(*model_);
    } else {
        hub_->stop();
    }
}

void PerformerScreen::placeKeyboard() {
    // Once, as the session opens: the keyboard that the screen before left without an owner would otherwise go to
    // the first control of the window, a button of the header, and Tab would lead from there rather than into the
    // session.
    if (std::exchange(keyboardPlaced_, true) || !stage_) return;
    stage_->setFocus(Qt::OtherFocusReason);
    // A control that goes while it has the keyboard, as a panel closes from its own button, leaves the keyboard to
    // nobody in the active window, and Tab would begin again at the header: the keyboard goes back to the stage.
    connect(qApp, &QApplication::focusChanged, stage_, [stage = stage_](QWidget*, QWidget* now) {
        if (now) return;
        post([stage] {
            if (stage && stage->isVisible() && stage->isActiveWindow() && !QApplication::focusWidget()) {
                stage->setFocus(Qt::OtherFocusReason);
            }
        });
    });
}

} // namespace zv
