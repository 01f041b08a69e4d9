#include "ui/screens/session/header/artist_header.h"

#include "base/status/link_status.h"
#include "session/model/session_model.h"
#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/chrome/session_time.h"
#include "ui/kit/link/link_header_info.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/header/header_texts.h"
#include "ui/screens/session/header/link_status.h"
#include "ui/screens/session/header/net_badge_view.h"
#include "ui/screens/session/stage/stage_context.h"
#include "ui/screens/session/support/small_controls.h"

namespace zv {
namespace {

/// How far the network badge juts out over the status pill's corner.
constexpr int kBadgeOverhang = 4;

ZVTransportLamp lampOf(const SessionModel& model) {
    const ZVDawTransport fallback = model.isRecording() ? ZVDawTransport::recording : ZVDawTransport::stopped;
    const ZVDawTransport transport = model.dawTransport().value_or(fallback);
    if (transport == ZVDawTransport::recording) return ZVTransportLamp::recording;
    return transport == ZVDawTransport::playing ? ZVTransportLamp::playing : ZVTransportLamp::stopped;
}

K lampKey(ZVTransportLamp lamp) {
    if (lamp == ZVTransportLamp::recording) return K::hdr_tr_recording;
    return lamp == ZVTransportLamp::playing ? K::hdr_tr_playing : K::hdr_tr_stopped;
}

std::optional<ZVHeaderInfo> pausedInfo(const SessionModel& model, const L10n& t) {
    if (stageShowsPerson(model) && model.remoteVideo() == RemoteVideo::paused)
        return ZVHeaderInfoRules::twoLines(t(K::video_paused));
    if (LinkStatus::isPoor(model)) return ZVHeaderInfoRules::twoLines(t(K::weak_plate));
    if (model.lowSpace()) return ZVHeaderInfoRules::twoLines(t(K::low_space));
    return std::nullopt;
}

ZVHeaderInfo normalInfo(const SessionModel& model, const L10n& t) {
    if (model.talkPresent()) {
        return {t(t.hasName() ? K::on_call : K::on_call_noname),
                model.linked() ? ArtistHeader::coreLine(model, t) : QString()};
    }
    const QString title =
        ZVHeaderInfoRules::join({t.hasName() ? t.producerName : QString(), model.dawProject().value_or(QString())});
    const std::optional<SessionFormat> format = model.shownFormat();
    return {title.isEmpty() ? t(K::session) : title,
            format && model.showNumbers() ? FormatText::text(*format, t) : QString()};
}

std::optional<QString> statusTooltip(const SessionModel& model, const L10n& t) {
    const std::optional<ZVLinkStatusText> status = LinkStatus::status(model, t);
    if (status && status->hasLines()) return status->full();
    if (!status || status->state > ZVLinkState::poor) return std::nullopt;
    return ZVLinkVerdict::tooltip(model.linkBlame(), model.producerName(), model.linkMeasure(), t.lang());
}

QWidget* makeTimer(const SessionModel& model, const SessionTexts& t) {
    const auto text = [&model] { return ZVSessionClock::text(model.sessionTimeShown().value_or(0)); };
    return shownWhen([&model] { return model.sessionTimeShown().has_value(); },
                     new ZVSessionTime(text, t.live(K::session_time), false));
}

ZVTransportButtons* makeTransport(const SessionModel& model, const SessionTexts& t) {
    auto* transport = new ZVTransportButtons([&model] { return lampOf(model); }, t.live(K::hdr_play),
                                             t.live(K::hdr_record), [&model, t] { return t(lampKey(lampOf(model))); });
    transport->explain(t.live(K::hdr_tr_help));
    return shownWhen([&model] { return !ArtistHeader::talkOnly(model); }, transport);
}

QWidget* makeLink(SessionModel& model, const SessionTexts& t) {
    const auto status = [&model, t] { return LinkStatus::status(model, t); };
    const ZVLinkStatusView::Options options{
        .showLines = false,
        .tooltip = [&model, t] { return statusTooltip(model, t); },
        .awdlOff = [&model, t] { return model.awdl()->showMark() ? std::optional(t.lang()) : std::nullopt; }};
    auto* full = new ZVLinkStatusView([status] { return status().value_or(ZVLinkStatusText{}); }, options);
    QLayout* pills = row({.padding = {0, kBadgeOverhang, kBadgeOverhang, kBadgeOverhang}},
                         {shownWhen([status] { return status().has_value(); }, full),
                          shownWhen([status] { return !status(); }, new LinkStatus(model, t))});

    View* group = box(layers({pills, aligned(new NetBadgeView(model, t), Qt::AlignTop | Qt::AlignRight)}));
    group->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    group->followHelp([&model, t] { return ArtistHeader::talkHelp(model, t).value_or(QString()); });
    return zvQuickHelp(
        group, [t] { return ZVLinkAdvice::title(t.lang()); },
        [&model, t] { return ZVLinkAdvice::text(ZVLinkRole::artist, t.lang(), model.showNetHint(), false); });
}

QWidget* makeTail(SessionModel& model, const SessionTexts& t, const PerformerEnvironment& environment) {
    if (!environment.openArtistSettings) return nullptr;
    QWidget* account = environment.accountButton ? environment.accountButton() : nullptr;
    auto* help = new ZVHelpButton({[&model] { return model.quickHelp(); }, [&model](bool on) { model.quickHelp = on; }},
                                  t.live(K::quick_help));
    auto* settings = new ArtistSymbolButton("gearshape", t.live(K::settings),
                                            {.side = 32, .font = {16}, .plate = {8, ZVVantrell::card}},
                                            environment.openArtistSettings);
    return box(row({.spacing = 8}, {account, row({.spacing = 4}, {help, settings})}));
}

} // namespace

ArtistHeader::ArtistHeader(SessionModel& model, const SessionTexts& t, const PerformerEnvironment& environment,
                           QWidget* parent)
    : ZVMainHeader(
          VantrellProduct::artist, t.live(K::brand),
          [&model, t] {
              ZVRedraw::hit("header");
              return info(model, t);
          },
          ZVWindowMetrics::logoInset,
          {.timer = makeTimer(model, t),
           .transport = makeTransport(model, t),
           .link = makeLink(model, t),
           .tail = makeTail(model, t, environment)},
          parent) {}

ZVHeaderInfo ArtistHeader::info(const SessionModel& model, const L10n& t) {
    const std::optional<ZVLinkStatusText> status = LinkStatus::status(model, t);
    return ZVHeaderInfoRules::resolve(ZVLinkHeaderInfo::serverDown(status), ZVLinkHeaderInfo::warning(status),
                                      pausedInfo(model, t), normalInfo(model, t));
}

bool ArtistHeader::talkOnly(const SessionModel& model) {
    return (model.talkPresent() || model.peerLost()) && !model.linked();
}

QString ArtistHeader::coreLine(const SessionModel& model, const L10n& t) {
    QStringList parts{model.dawProject().value_or(QString())};
    if (const auto format = model.shownFormat())
        parts << (model.showNumbers() ? FormatText::text(*format, t) : FormatText::tempo(*format, t));
    return ZVHeaderInfoRules::join(parts);
}

std::optional<QString> ArtistHeader::talkHelp(const SessionModel& model, const L10n& t) {
    if (!model.showNumbers()) return std::nullopt;
    return t(PK::pro_talk) + ": " + TalkRouteText::text(model.talk(), t);
}

void ArtistHeader::paint(QPainter& painter) {
    fillShape(painter, {QRectF(0, height() - 1, width(), 1)}, ZVVantrell::line);
}

} // namespace zv
