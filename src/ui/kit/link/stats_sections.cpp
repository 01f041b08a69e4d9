#include "ui/kit/link/stats_sections.h"

#include "base/status/conn_stats_rows.h"
#include "base/status/link_grade.h"
#include "ui/kit/design/label.h"
#include "ui/kit/link/sparkline.h"

#include <QLinearGradient>

#include <algorithm>

namespace zv::stats_sections {
namespace {

using Series = ZVConnStatsHistory::Series;

struct RowSizes {
    int label;
    int chart;
    int value;
};

constexpr RowSizes kFull{92, 20, 86};
constexpr RowSizes kCompact{62, 16, 64};
constexpr int kRowSpacing = 10;
constexpr std::size_t kShownEvents = 8;
constexpr int kEventHeight = 19;

QWidget* keyLabel(const QString& text, int width) {
    return sized(width, -1, new Label(text, ZVFont::small, D1::key));
}

QWidget* figure(LiveText text, int width) {
    return sized(width, -1, (new Label(std::move(text), D1::mono, D1::text))->aligned(Qt::AlignRight)->shrinkTo(0.7));
}

/// A row that assistive technologies read as one sentence.
QWidget* spokenRow(LiveText sentence, int height, const std::vector<LayoutItem>& items) {
    View* view = box(row({.spacing = kRowSpacing}, items));
    view->setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    view->followName(std::move(sentence));
    return sized(-1, height, view);
}

QWidget* chart(const Live<D1Spark>& spark, int height) {
    auto* canvas =
        new Canvas({}, [spark](QPainter& painter, const QRectF& bounds) { spark().paint(painter, bounds.size()); });
    canvas->follow(spark);
    return sized(-1, height, canvas);
}

Live<ZVRGB> amberFrom(double threshold, const ZVConnStatsModel& model, std::optional<double> ZVConnStats::* reading) {
    return [&model, reading, threshold] { return model.stats().*reading >= threshold ? D1::amber : D1::green; };
}

QWidget* kv(const QString& label, const LiveText& text) {
    auto* shown = (new Label(text, D1::mono, D1::text))->shrinkTo(0.85)->elideAt(Qt::ElideMiddle);
    return spokenRow([label, text] { return label + ' ' + text(); }, 20, {keyLabel(label, kFull.label), grow(shown)});
}

void paintBufferBar(QPainter& painter, const QRectF& bounds, const ZVConnStats& stats) {
    constexpr double kRadius = 5;
    const QRectF track = bounds.adjusted(0, 3, 0, -3); // The target's marker stands out of it.
    fillShape(painter, {track, kRadius}, D1::well);
    const auto bar = ZVConnStatsRows::bufferBar(stats);
    if (!bar) return;

    const QRectF filled(track.topLeft(), QSizeF(track.width() * bar->fill, track.height()));
    QLinearGradient shade(filled.topLeft(), filled.topRight());
    shade.setStops({{0, ZVRGB(0x4E9A48).color()}, {1, D1::green.color()}});
    painter.fillPath(Shape{filled, kRadius}.path(), shade);
    if (bar->target)
        fillShape(painter, {QRectF(track.width() * *bar->target - 1, 0, 2, bounds.height()), 1}, D1::amber);
}

QWidget* playbackRow(const ZVConnStatsModel& model) {
    auto* bar = new Canvas(
        {}, [&model](QPainter& painter, const QRectF& bounds) { paintBufferBar(painter, bounds, model.stats()); });
    bar->follow([&model] { return model.stats(); });
    bar->followHelp([&model] { return QString(model.stats->bufferMs && model.stats->targetMs ? "Target" : ""); });
    const LiveText filled = value(model, "buffer");
    const LiveText target = value(model, "target");
    return spokenRow([filled, target] { return "Playback buffer " + filled() + ", target " + target(); }, 16,
                     {keyLabel("Playback", kFull.label), grow(bar), figure(filled, kFull.value)});
}

ZVRGB eventColor(ZVConnStatsLog::Kind kind) {
    if (kind == ZVConnStatsLog::Kind::good) return D1::good;
    return kind == ZVConnStatsLog::Kind::warn ? D1::amber : D1::text;
}

/// Shows the event at `place` among the newest few, or nothing.
QWidget* eventRow(const ZVConnStatsModel& model, std::size_t place) {
    auto* time = new Label({}, D1::mono, D1::head);
    auto* text = new Label({}, Font{11.5}.numbers());
    View* view = box(row({.spacing = 8}, {sized(58, -1, time), grow(text)}));
    observe(view, [&model, place, time, text] {
        const auto& all = model.log->events();
        const std::size_t index = all.size() - std::min(all.size(), kShownEvents) + place;
        if (index >= all.size()) {
            time->setText(place == 0 ? ZVConnStatsRows::dash : "");
            return text->setText({});
        }
        time->setText(ZVConnStatsLog::clock(all[index].at));
        text->setText(all[index].text);
        text->setColor(eventColor(all[index].kind));
    });
    return sized(-1, kEventHeight, view);
}

} // namespace

LiveText value(const ZVConnStatsModel& model, const char* key) {
    return [&model, key] { return ZVConnStatsRows::values(model.stats()).at(key); };
}

QLayout* network(const ZVConnStatsModel& model, bool compact) {
    const RowSizes sizes = compact ? kCompact : kFull;
    const auto line = [&](const QString& label, const LiveText& text, Series series, const Live<ZVRGB>& color,
                          double floor) {
        const auto spark = [&model, series, color, compact, floor] {
            return D1Spark{model.history->series(series), color(), !compact, floor};
        };
        return spokenRow([label, text] { return label + ' ' + text(); }, 24,
                         {keyLabel(label, sizes.label), grow(chart(spark, sizes.chart)), figure(text, sizes.value)});
    };
    const auto rate = [whole = value(model, "rate"), compact] { return compact ? whole().remove(" Mb") : whole(); };
    return column({}, {line("RTT", value(model, "rtt"), Series::rtt,
                            amberFrom(ZVLinkGradeRules::fairRttMs, model, &ZVConnStats::rttMs), 50),
                       line("Jitter", value(model, "jitter"), Series::jitter, D1::green, 5),
                       line("Loss", value(model, "loss"), Series::loss,
                            amberFrom(ZVLinkGradeRules::fairLossPct, model, &ZVConnStats::lossPct), 2),
                       line(compact ? "Rate" : "Down / Up", rate, Series::rate, D1::blue, 500)});
}

QLayout* buffer(const ZVConnStatsModel& model) {
    constexpr Font kCaption = Font{10.5}.numbers();
    const auto spark = [&model] {
        return D1Spark{model.history->series(Series::buffer), D1::green, true, 100, model.stats->targetMs};
    };
    const auto target = [ms = value(model, "target")] { return "target " + ms(); };
    return column(
        {}, {playbackRow(model), space(6), chart(spark, 44), space(2),
             row({}, {new Label("last 60 s", kCaption, D1::head), stretch(8), new Label(target, kCaption, D1::head)})});
}

QLayout* audio(const ZVConnStatsModel& model) {
    return column({}, {kv("Format", value(model, "format")), kv("Layout", value(model, "layout")),
                       kv("Playback", value(model, "playback")), kv("Voice", value(model, "voice")),
                       kv("Recovery", value(model, "recovery"))});
}

QLayout* video(const ZVConnStatsModel& model) {
    return column({}, {kv("Send", value(model, "video.send")), kv("Receive", value(model, "video.recv"))});
}

QLayout* events(const ZVConnStatsModel& model) {
    std::vector<LayoutItem> rows;
    rows.reserve(kShownEvents);
    for (std::size_t place = 0; place < kShownEvents; ++place) rows.emplace_back(eventRow(model, place));
    return column({}, rows);
}

} // namespace zv::stats_sections
