#include "ui/screens/session/header/link_status.h"

#include "base/status/disk_copy.h"
#include "base/status/link_status.h"
#include "runtime/numbers.h"
#include "session/model/session_model.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/design/label.h"

namespace zv {
namespace {

constexpr int kPillHeight = 30;

ZVLinkGrade gradeOf(HeaderLink link, std::optional<ZVLinkGrade> grade, ZVLinkMeasure measure) {
    if (link == HeaderLink::weak) measure.coreWeak = true;
    return grade.value_or(ZVLinkGradeRules::raw(measure));
}

/// The measure changes with every report, so it is read only when there is no grade to go by.
ZVLinkMeasure measureIfUngraded(const SessionModel& model) {
    return model.linkGrade() ? ZVLinkMeasure{} : model.linkMeasure();
}

std::optional<ZVLinkStatusText> condition(const SessionModel& model, ZVLang lang) {
    if (auto refused = LinkStatus::refusal(model, lang)) return refused;
    const std::optional<ZVDiskWarning> disk = model.diskWarning();
    const auto worded = [&](ZVLinkInputs inputs, bool secure) {
        inputs.disk = disk;
        return ZVLinkStatusCopy::text(inputs.state(), ZVLinkRole::artist, lang, {}, secure);
    };
    if (model.linkRefused()) return worded({.linkRefused = true}, false);
    if (model.keyMismatch()) return worded({.keyMismatch = true}, false);
    if (model.serverDown()) return worded({.serverDown = true}, false).withDisk(disk, lang);

    const HeaderLink link = model.headerLink();
    if (link == HeaderLink::reconnecting)
        return worded({.reconnecting = true}, model.keySecured()).withDisk(disk, lang);
    if (link == HeaderLink::selfOnly && LinkStatus::studioGone(model))
        return worded({.peerOffline = true}, false).withDisk(disk, lang);
    if (link == HeaderLink::ok || link == HeaderLink::weak) {
        const ZVLinkGrade grade = gradeOf(link, model.linkGrade(), measureIfUngraded(model));
        return worded({.grade = grade, .wifiStall = model.wifiStall()}, model.keySecured()).withDisk(disk, lang);
    }
    return disk ? std::optional(ZVDiskCopy::status(*disk, lang)) : std::nullopt;
}

QString pillHelp(const SessionModel& model, const L10n& t) {
    const HeaderLink link = model.headerLink();
    if (link != HeaderLink::ok && link != HeaderLink::weak) return LinkStatus::look(model, t).text;
    return model.linkMeasure().tooltipText(t.lang()).value_or(QString());
}

} // namespace

LinkStatus::LinkStatus(const SessionModel& model, const SessionTexts& t, QWidget* parent)
    : Panel(Plate{kCapsule, ZVVantrell::card}, nullptr, parent) {
    const auto text = [&model, t] { return look(model, t).text; };
    auto* dot = new ZVDot([&model, t] { return look(model, t).dot; });
    auto* label = new Label(text, ZVFont::body, [&model, t] { return look(model, t).ink; });
    setLayout(row({.spacing = 6, .padding = pad(10, 0)}, {dot, label}));
    setFixedHeight(kPillHeight);
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName(text);
    followHelp([&model, t] { return pillHelp(model, t); });
}

std::optional<ZVLinkStatusText> LinkStatus::status(const SessionModel& model, const L10n& t) {
    std::optional<ZVLinkStatusText> text = condition(model, t.lang());
    if (!text) return std::nullopt;
    // The stage tells of a lost producer; the header only reassures about a running take.
    if (text->state == ZVLinkState::reconnecting && (model.peerLost() || model.bothLost())) {
        text->line1.clear();
        if (!model.isRecording()) text->line2.clear();
    }
    text = text->withRecWait(model.recordWait(), t.lang());
    const CardRate rate = model.cardRate();
    if (rate.kind != CardRate::Kind::resampled) return text;
    return text->withResample(saturate<int>(static_cast<double>(rate.hertz)), ZVLinkRole::artist, t.lang());
}

std::optional<ZVLinkStatusText> LinkStatus::refusal(const SessionModel& model, ZVLang lang) {
    using Place = ZVDiskWarning::Place;
    // However the link stood when the engine went, nothing of the performer reaches the producer now.
    if (model.audioStopped())
        return ZVLinkStatusCopy::text(ZVLinkState::audioStopped, ZVLinkRole::artist, lang, {}, false);
    const std::optional<double> needed = model.roomNeededGB();
    if (!needed) return std::nullopt;
    const std::optional<ZVDiskReport>& report = model.diskReport();
    const Place place = report && report->place == Place::recordings ? Place::recordings : Place::system;
    return ZVDiskCopy::refused(place, *needed, lang);
}

LinkStatus::Look LinkStatus::look(HeaderLink link, const L10n& t, std::optional<ZVLinkGrade> grade,
                                  ZVLinkMeasure measure) {
    switch (link) {
    case HeaderLink::selfOnly: return {t(K::link_self), ZVVantrell::ok, ZVVantrell::text};
    case HeaderLink::connecting: return {t(K::link_connecting), ZVVantrell::quiet, ZVVantrell::textDim};
    case HeaderLink::connectingLong: return {t(K::link_connecting_long), ZVVantrell::amber, ZVVantrell::amber};
    case HeaderLink::reconnecting: return {t(K::link_reconnecting), ZVVantrell::quiet, ZVVantrell::textDim};
    case HeaderLink::ok:
    case HeaderLink::weak: break;
    }
    const ZVLinkGrade graded = gradeOf(link, grade, measure);
    if (graded == ZVLinkGrade::good) return {word(graded), ZVVantrell::ok, ZVVantrell::text};
    return {word(graded), ZVVantrell::amber, ZVVantrell::amber};
}

LinkStatus::Look LinkStatus::look(const SessionModel& model, const L10n& t) {
    return look(model.headerLink(), t, model.linkGrade(), measureIfUngraded(model));
}

bool LinkStatus::isPoor(const SessionModel& model) {
    const std::optional<ZVLinkStatusText> text = condition(model, ZVLang::en);
    return text && text->state == ZVLinkState::poor;
}

bool LinkStatus::studioGone(const SessionModel& model) {
    return model.producerGone() && model.linked();
}

} // namespace zv
