#include "ui/kit/chrome/quick_help.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"

#include <QPointer>

#include <algorithm>

namespace zv {
namespace {

constexpr auto kHostName = "zvQuickHelpHost";
constexpr auto kMarkName = "zvQuickHelpMark";

class Mark;

/// Chooses among the requests of the marks inside its view, and shows the card.
class Host : public QObject {
public:
    Host(QWidget* view, Clock& hostClock) : QObject(view), clock(hostClock), view_(view) { setObjectName(kHostName); }
    ~Host() override { delete card_; }

    /// The nearest one at or above `view` in its window.
    static Host* of(const QWidget* view);

    void update();

    Clock& clock;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) placeCard();
        return false;
    }

private:
    [[nodiscard]] Mark* chosenMark() const;
    void placeCard();

    QWidget* view_;
    QPointer<QWidget> anchor_;
    QPointer<ZVQuickHelpCard> card_;
    std::pair<QString, QString> cardTexts_;
};

/// Watches one marked view and says whether it asks for its card.
class Mark : public QObject {
public:
    Mark(QWidget* marked, LiveText liveTitle, LiveText liveText, Live<bool> force) : QObject(marked), view(marked) {
        setObjectName(kMarkName);
        view->installEventFilter(this);
        observe(this, [this, liveTitle, liveText, force] {
            texts = {liveTitle(), liveText()};
            forced = force();
            untracked([this] { update(); });
        });
    }

    ~Mark() override {
        // The view is half destroyed by now, so the host looks for the next card a moment later.
        if (requesting_ && host_)
            QMetaObject::invokeMethod(host_, [host = host_.data()] { host->update(); }, Qt::QueuedConnection);
    }

    [[nodiscard]] bool requestsFrom(const Host* host) const { return requesting_ && host_ == host; }

    QWidget* const view;
    std::pair<QString, QString> texts;
    bool forced = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::Hide) {
            hover_ = type == QEvent::Enter;
        } else if (type != QEvent::Show && type != environmentChangeEvent()) {
            return false;
        }
        update();
        return false;
    }

private:
    void update() {
        const Environment values = environmentOf(view);
        if (view->isVisible() && values.zvQuickHelpProbe && std::exchange(reported_, texts) != texts) {
            values.zvQuickHelpProbe(texts.first, texts.second);
        }
        host_ = Host::of(view);
        followHover(hover_ && values.zvQuickHelpOn);
        const bool wasRequesting = requesting_;
        requesting_ = view->isVisible() && ZVQuickHelp::visible(values.zvQuickHelpOn, due_, forced, texts.second);
        if (host_ && (requesting_ || wasRequesting)) host_->update();
    }

    void followHover(bool resting) {
        if (!resting) {
            delay_.cancel();
            due_ = false;
        } else if (host_ && !due_ && !delay_.isActive()) {
            delay_ = host_->clock.after(ZVQuickHelp::delay, [this] {
                due_ = true;
                update();
            });
        }
    }

    QPointer<Host> host_;
    std::optional<std::pair<QString, QString>> reported_;
    Timer delay_;
    bool hover_ = false;
    bool due_ = false; ///< The pointer has rested for the delay.
    bool requesting_ = false;
};

Host* Host::of(const QWidget* view) {
    for (const QWidget* widget = view; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (auto* host = widget->findChild<QObject*>(kHostName, Qt::FindDirectChildrenOnly))
            return static_cast<Host*>(host);
    }
    return nullptr;
}

Mark* Host::chosenMark() const {
    Mark* chosen = nullptr;
    for (QObject* object : view_->findChildren<QObject*>(kMarkName)) {
        auto* mark = static_cast<Mark*>(object);
        if (mark->requestsFrom(this) && (mark->forced || !chosen || !chosen->forced)) chosen = mark;
    }
    return chosen;
}

void Host::update() {
    const Mark* mark = chosenMark();
    anchor_ = mark ? mark->view : nullptr;
    if (!mark || mark->texts != cardTexts_) delete card_;
    if (!mark) return;

    cardTexts_ = mark->texts;
    if (!card_) card_ = new ZVQuickHelpCard(cardTexts_.first, cardTexts_.second, overlayOf(view_));
    for (QWidget* widget = anchor_; !widget->isWindow(); widget = widget->parentWidget())
        widget->installEventFilter(this);
    view_->installEventFilter(this);
    placeCard();
    card_->show();
}

void Host::placeCard() {
    if (!card_ || !anchor_ || (anchor_ != view_ && !view_->isAncestorOf(anchor_))) return;
    const int height = card_->heightForWidth(ZVQuickHelp::width);
    const QPoint origin =
        ZVQuickHelp::cardOrigin({anchor_->mapTo(view_, QPoint()), anchor_->size()}, height, view_->width());
    card_->setGeometry({view_->mapTo(view_->window(), origin), QSize(ZVQuickHelp::width, height)});
}

} // namespace

QPoint ZVQuickHelp::cardOrigin(const QRect& anchor, int cardHeight, int hostWidth) {
    constexpr int kGap = 8;
    constexpr int kRoomAbove = 130;
    const int centred = anchor.x() + (anchor.width() - width) / 2;
    const int x = std::clamp(centred, kGap, std::max(hostWidth - width - kGap, kGap));
    return {x, anchor.y() > kRoomAbove ? anchor.y() - kGap - cardHeight : anchor.y() + anchor.height() + kGap};
}

void detail::markForQuickHelp(QWidget* view, LiveText title, LiveText text, Live<bool> force) {
    new Mark(view, std::move(title), std::move(text), std::move(force));
}

void zvQuickHelpHost(QWidget* host, Clock& clock) {
    new Host(host, clock);
}

ZVQuickHelpCard::ZVQuickHelpCard(LiveText title, LiveText text, QWidget* parent)
    : Panel(Plate{10, ZVVantrell::bg, ZVSettingsColor::cardLine}, nullptr, parent) {
    setFixedWidth(ZVQuickHelp::width);
    setLayout(column({.spacing = 6, .padding = pad(14)},
                     {new WrappingText(title, Font{14, QFont::DemiBold}, ZVVantrell::text),
                      new WrappingText(text, ZVFont::body, ZVVantrell::textDim)}));
    setAccessibility({.role = QAccessible::HelpBalloon, .hidesChildren = true});
    followName([title, text] { return QString(title() + '\n' + text()); });
}

ZVHelpButton::ZVHelpButton(Binding<bool> isOn, LiveText label, QWidget* parent)
    : Toggle(std::move(label), std::move(isOn), parent) {
    setFixedSize(32, 32);
}

void ZVHelpButton::paint(QPainter& painter) {
    fillShape(painter, focusShape(), pressedFill(isOn() ? ZVVantrell::selection : ZVVantrell::card));
    paintSymbol(painter, bounds(), "questionmark.circle", 16, isOn() ? ZVVantrell::onSelection : ZVVantrell::textDim);
}

} // namespace zv
