#include "ui/kit/link/link_status_view.h"

#include "ui/kit/controls/cards.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/link/awdl_prompts.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kPillHeight = 30;
constexpr int kLinesGap = 12;
constexpr int kCompactGap = 8;
constexpr Font kFirstLineFont{12.5, QFont::Medium};
constexpr Font kSecondLineFont{11.5};

int linesHeight() {
    return kFirstLineFont.lineHeight() + 1 + kSecondLineFont.lineHeight();
}

QWidget* lockIcon(const Live<ZVLinkStatusText>& status) {
    const auto closed = [status] { return status().lock == ZVLinkLock::closed; };
    auto* icon = new SymbolView([closed] { return QString(closed() ? "lock.fill" : "lock.open.fill"); }, Font{11},
                                [closed] { return closed() ? ZVVantrell::ok : ZVVantrell::amber; });
    icon->setAccessibility({.role = QAccessible::Graphic});
    icon->followName([status, closed] { return closed() ? status().lockTip : status().pill; });
    icon->followHelp(fieldOf(status, &ZVLinkStatusText::lockTip));
    return shownWhen([status] { return status().lock != ZVLinkLock::none; }, icon);
}

QWidget* makePill(const Live<ZVLinkStatusText>& status, const Live<std::optional<ZVLang>>& awdlOff) {
    const Live<ZVRGB> tone = [status] { return ZVLinkStatusView::color(status().tone); };
    auto* word = new Label(fieldOf(status, &ZVLinkStatusText::pill), ZVFont::body, [status] {
        return status().tone == ZVLinkTone::quiet ? ZVVantrell::textDim : ZVVantrell::text;
    });
    word->setAccessibility({.hidden = true});
    auto* mark = new ZVAwdlPillMark([awdlOff] { return awdlOff().value_or(ZVLang::en); }, tone);
    return new Panel(
        Plate{kCapsule, ZVVantrell::card},
        row({.spacing = 8, .padding = pad(12, 0)}, {lockIcon(status), new ZVDot(tone), word->fixed(),
                                                    shownWhen([awdlOff] { return awdlOff().has_value(); }, mark)}));
}

} // namespace

ZVLinkStatusView::ZVLinkStatusView(Live<ZVLinkStatusText> status) : ZVLinkStatusView(std::move(status), Options()) {}

ZVLinkStatusView::ZVLinkStatusView(Live<ZVLinkStatusText> status, const Options& options, QWidget* parent)
    : View(parent),
      status_(std::move(status)),
      showLines_(options.showLines),
      pill_(makePill(status_, options.awdlOff)) {
    pill_->setParent(this);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::StaticText});
    followName([this] { return status_().full(); });
    followHelp([this, tooltip = options.tooltip] {
        return tooltip().value_or(status_().hasLines() ? status_().full() : QString());
    });
    follow(status_, showLines_);
}

ZVRGB ZVLinkStatusView::color(ZVLinkTone tone) {
    switch (tone) {
    case ZVLinkTone::ok: return ZVVantrell::ok;
    case ZVLinkTone::amber: return ZVVantrell::amber;
    case ZVLinkTone::red: return ZVPalette::red;
    case ZVLinkTone::quiet: break;
    }
    return ZVVantrell::quiet;
}

int ZVLinkStatusView::widthOf(Form shown) const {
    const ZVLinkStatusText status = status_();
    const int pill = pill_->sizeHint().width();
    if (shown == Form::pill) return pill;
    if (shown == Form::compact) return kFirstLineFont.width(status.compact) + kCompactGap + pill;
    return std::max(kFirstLineFont.width(status.line1), kSecondLineFont.width(status.line2)) + kLinesGap + pill;
}

ZVLinkStatusView::Form ZVLinkStatusView::formAt(int room) const {
    if (!showLines_()) return Form::pill;
    if (status_().hasLines() && widthOf(Form::lines) <= room) return Form::lines;
    return !status_().compact.isEmpty() && widthOf(Form::compact) <= room ? Form::compact : Form::pill;
}

QSize ZVLinkStatusView::sizeHint() const {
    const Form longest = formAt(QWIDGETSIZE_MAX);
    return {widthOf(longest), std::max(kPillHeight, longest == Form::lines ? linesHeight() : 0)};
}

QSize ZVLinkStatusView::minimumSizeHint() const {
    return {widthOf(Form::pill), kPillHeight};
}

bool ZVLinkStatusView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        const int pill = widthOf(Form::pill);
        pill_->setGeometry(width() - pill, (height() - kPillHeight) / 2, pill, kPillHeight);
        update();
    }
    return View::event(event);
}

void ZVLinkStatusView::paint(QPainter& painter) {
    const ZVLinkStatusText status = status_();
    const Form shown = form();
    if (shown == Form::compact) {
        paintText(painter, QRectF(0, 0, pill_->x() - kCompactGap, height()), status.compact, kFirstLineFont,
                  ZVVantrell::text, Qt::AlignRight);
    }
    if (shown != Form::lines) return;

    QRectF second(0, 0, pill_->x() - kLinesGap, height());
    if (!status.line1.isEmpty()) {
        const QRectF first(0, (height() - linesHeight()) / 2.0, second.width(), kFirstLineFont.lineHeight());
        paintText(painter, first, status.line1, kFirstLineFont, ZVVantrell::text, Qt::AlignRight);
        second = QRectF(0, first.bottom() + 1, second.width(), kSecondLineFont.lineHeight());
    }
    paintText(painter, second, status.line2, kSecondLineFont, ZVVantrell::textDim, Qt::AlignRight);
}

} // namespace zv
