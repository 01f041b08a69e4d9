#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/palette.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/link/disk_bar.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/screens/settings/artist_settings_view.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zv {
namespace {

constexpr double kGigabyte = 1e9;
constexpr double kMegabyte = 1e6;
/// The engine's own automatic limit: a tenth of the disk, up to 20 GB.
constexpr double kAutoShare = 0.1;
constexpr double kAutoMostGB = 20;
const QString kUsedMark(QChar(0x0001));
const QString kLimitMark(QChar(0x0002));

QString gigabytes(double gb, const L10n& t) {
    return t.number(gb, gb < 10 ? 1 : 0);
}

/// Below a gigabyte in whole megabytes, which a small disk needs to read as more than "0 of 0".
bool inMegabytes(double gb) {
    return gb > 0 && gb < 1;
}

QString megabytes(double gb) {
    return QString::number(std::llround(gb * kGigabyte / kMegabyte));
}

QString amountText(double gb, const L10n& t) {
    return inMegabytes(gb) ? t(SK::as_bb_mb, {{"n", megabytes(gb)}}) : t(SK::as_bb_gb, {{"n", gigabytes(gb, t)}});
}

QWidget* amberLine(const LiveText& text, const ZVRGB& color) {
    auto* dot = new Canvas({7, 7}, [](QPainter& painter, const QRectF& bounds) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(ZVVantrell::amber));
        painter.drawEllipse(bounds);
    });
    auto* words = new WrappingText(text, {12}, color);
    return box(row({.spacing = 8}, {aligned(dot, Qt::AlignTop), grow(words)}));
}

View* divider() {
    return horizontalRule(ZVSettingsColor::cardLine);
}

/// A capsule track with a copper fill for the used part; never less than a sliver while anything is used.
class StorageBar : public View {
public:
    StorageBar(Live<double> fraction, LiveText label) : fraction_(std::move(fraction)) {
        setFixedHeight(8);
        followName(std::move(label));
        follow([this] { return fraction_(); });
    }

    [[nodiscard]] Accessibility accessibility() override {
        return {.role = QAccessible::ProgressBar,
                .value = QString::number(std::lround(fraction_() * 100)) + " %",
                .hidesChildren = true};
    }

protected:
    void paint(QPainter& painter) override {
        const QRectF track = bounds();
        paintPlate(painter, track, {kCapsule, ZVSettingsColor::levelOff});
        const double fraction = fraction_();
        const double width = std::max(fraction * track.width(), fraction > 0 ? 6.0 : 0.0);
        if (width <= 0) return;
        QLinearGradient fill(track.topLeft(), track.topRight());
        QColor faint(ZVVantrell::copper);
        faint.setAlphaF(0.75);
        fill.setColorAt(0, faint);
        fill.setColorAt(1, QColor(ZVVantrell::copper));
        QPainterPath shape;
        const QRectF used(track.left(), track.top(), width, track.height());
        shape.addRoundedRect(used, used.height() / 2, used.height() / 2);
        painter.fillPath(shape, fill);
    }

private:
    Live<double> fraction_;
};

/// The sentence of `as_uses`, with its two values in bold.
class UsesLine : public View {
public:
    explicit UsesLine(Live<QStringList> pieces) : pieces_(std::move(pieces)) {
        auto* line = row({});
        setLayout(line);
        observe(this, [this, line] {
            const QStringList pieces = pieces_();
            untracked([&] {
                std::vector<QWidget*> labels;
                for (int i = 0; i < pieces.size(); ++i) {
                    const bool value = i % 2 == 1;
                    auto* label = new Label(pieces[i], {13, value ? QFont::DemiBold : QFont::Normal},
                                            value ? ZVVantrell::text : ZVVantrell::textDim);
                    labels.push_back(label->fixed());
                }
                replaceWidgets(line, labels);
                line->addStretch();
                setAccessibleName(pieces.join(QString()));
            });
        });
    }

private:
    Live<QStringList> pieces_;
};

} // namespace

double ArtistSettingsView::effectiveLimitGB(BlackBoxLimit limit, std::optional<std::int64_t> diskTotal) {
    switch (limit) {
    case BlackBoxLimit::gb10: return 10;
    case BlackBoxLimit::gb20: return 20;
    case BlackBoxLimit::gb50: return 50;
    case BlackBoxLimit::automatic: break;
    }
    if (!diskTotal || *diskTotal <= 0) return kAutoMostGB;
    return std::min(double(*diskTotal) / kGigabyte * kAutoShare, kAutoMostGB);
}

QString ArtistSettingsView::limitTitle(BlackBoxLimit limit, const L10n& t, double autoGB) {
    switch (limit) {
    case BlackBoxLimit::automatic:
        if (inMegabytes(autoGB)) return t(SK::as_limit_auto_mb, {{"n", megabytes(autoGB)}});
        return t(SK::as_limit_auto, {{"n", gigabytes(autoGB, t)}});
    case BlackBoxLimit::gb10: return t(SK::as_bb_gb, {{"n", "10"}});
    case BlackBoxLimit::gb20: return t(SK::as_bb_gb, {{"n", "20"}});
    case BlackBoxLimit::gb50: return t(SK::as_bb_gb, {{"n", "50"}});
    }
    return {};
}

QString ArtistSettingsView::sizeText(std::int64_t bytes, const L10n& t, bool) {
    return amountText(double(std::max<std::int64_t>(bytes, 0)) / kGigabyte, t);
}

QStringList ArtistSettingsView::folderWarnings(const RecordingFolderStatus& status,
                                               const std::optional<RecordingFolderError>& error, const L10n& t) {
    QStringList lines;
    if (error) {
        constexpr SK kReasons[] = {SK::as_folder_err_network, SK::as_folder_err_write, SK::as_folder_err_owner};
        lines << t(kReasons[error->kind]);
    }
    if (status.custom) {
        if (!status.available) lines << t(SK::as_folder_away);
        if (status.cloud) lines << t(SK::as_folder_cloud, {{"service", *status.cloud}});
        if (status.unencrypted) lines << t(SK::as_folder_unencrypted);
    }
    return lines;
}

QString ArtistSettingsView::pendingText(int count, const L10n& t) {
    const Placeholders n{{"n", QString::number(count)}};
    if (t.lang() == ZVLang::ru) {
        if (count % 10 == 1 && count % 100 != 11) return t(SK::as_bb_pending_one, n);
        const int last = count % 10;
        const int tens = count % 100;
        if (last >= 2 && last <= 4 && (tens < 12 || tens > 14)) return t(SK::as_bb_pending_few, n);
        return t(SK::as_bb_pending_many, n);
    }
    return t(count == 1 ? SK::as_bb_pending_one : SK::as_bb_pending_many, n);
}

QStringList ArtistSettingsView::usesPieces(std::int64_t usedBytes, double limitGB, const L10n& t) {
    const QString sentence = t(SK::as_uses, {{"used", kUsedMark}, {"limit", kLimitMark}});
    const QString values[] = {sizeText(usedBytes, t), amountText(limitGB, t)};
    QStringList pieces;
    QString piece;
    int value = 0;
    for (const QChar c : sentence) {
        if (c == kUsedMark[0] || c == kLimitMark[0]) {
            pieces << piece;
            piece.clear();
            // The first mark met takes the first value, whichever its name: the sentence decides the order.
            pieces << (value < 2 ? values[value] : QString());
            ++value;
        } else {
            piece += c;
        }
    }
    pieces << piece;
    return pieces;
}

double ArtistSettingsView::storageFraction(double usedGB, double limitGB) {
    if (limitGB <= 0) return 0;
    return std::clamp(usedGB / limitGB, 0.0, 1.0);
}

QWidget* ArtistSettingsView::folderBlock() {
    const auto status = [this] { return st_.folderStatus(st_.folderInUse(prefs_.recordingFolder())); };
    auto* icon = new SymbolView([status] { return status().custom ? "externaldrive" : "internaldrive"; }, {12},
                                ZVVantrell::textDim);
    auto* crumbs = new WrappingText([status] { return status().breadcrumbs(); }, {13}, ZVVantrell::text);
    auto* defaultIs =
        shownWhen([status] { return status().custom; }, new ZVSettingsHint([this] {
                      return t()(SK::as_folder_default_is, {{"path", st_.folderStatus(std::nullopt).breadcrumbs()}});
                  }));
    auto* choose = new ZVSettingsButton({.title = text(SK::as_folder_choose),
                                         .action =
                                             [this] {
                                                 if (!recording()) st_.chooseFolder();
                                             },
                                         .enabled = [this] { return !recording(); }});
    auto* show = new ZVSettingsButton({.title = text(SK::as_folder_show),
                                       .action = [this] { st_.showFolder(); },
                                       .enabled = [status] { return status().available; }});
    auto* useDefault = shownWhen([status] { return status().custom; },
                                 new ZVSettingsButton({.title = text(SK::as_folder_default),
                                                       .action =
                                                           [this] {
                                                               if (!recording()) st_.useDefaultFolder(prefs_);
                                                           },
                                                       .enabled = [this] { return !recording(); }}));
    auto* warnings = column({.spacing = 8});
    auto* warningBox = box(warnings);
    observe(warningBox, [this, status, warnings, warningBox] {
        QStringList lines = folderWarnings(status(), st_.folderError(), t());
        if (st_.folderNotShown()) lines << t()(SK::as_folder_not_shown, {{"path", status().path}});
        untracked([&] {
            std::vector<QWidget*> rows;
            for (const QString& line : lines) rows.push_back(amberLine(line, ZVVantrell::amber));
            replaceWidgets(warnings, rows);
            setShown(warningBox, !lines.isEmpty());
        });
    });
    return box(column({.spacing = 8}, {new Label(text(SK::as_folder), {13}, ZVVantrell::textDim),
                                       row({.spacing = 8}, {aligned(icon, Qt::AlignTop), grow(crumbs)}), defaultIs,
                                       row({.spacing = 8}, {choose, show, useDefault, stretch()}), warningBox,
                                       new ZVSettingsHint(text(SK::as_folder_next))}));
}

std::vector<QWidget*> ArtistSettingsView::storage() {
    const auto status = [this] { return st_.folderStatus(st_.folderInUse(prefs_.recordingFolder())); };
    const auto diskPath = [status] {
        const RecordingFolderStatus now = status();
        return now.custom && now.available ? now.path : QDir::homePath();
    };
    const auto disk = [this, diskPath] { return st_.disk(diskPath()); };
    const auto limitGB = [this, disk] {
        const std::optional<ZVDiskSpace> space = disk();
        return effectiveLimitGB(prefs_.bbLimit(), space ? std::optional(space->total) : std::nullopt);
    };
    const auto autoGB = [disk] {
        const std::optional<ZVDiskSpace> space = disk();
        return effectiveLimitGB(BlackBoxLimit::automatic, space ? std::optional(space->total) : std::nullopt);
    };

    auto* diskBar = shownWhen([disk] { return disk().has_value(); },
                              new ZVDiskBar(
                                  [status, disk] {
                                      const RecordingFolderStatus now = status();
                                      ZVDiskReport report;
                                      report.place =
                                          now.custom ? ZVDiskWarning::Place::recordings : ZVDiskWarning::Place::system;
                                      report.main = disk();
                                      report.volume = now.volume;
                                      report.offline = now.custom && !now.available;
                                      return report;
                                  },
                                  [disk] { return disk().value_or(ZVDiskSpace{}); }, ZVLinkRole::artist,
                                  [this] { return t().lang(); }, [this] { return inputs_.sessionRate(); }));

    const auto storageReport = [this] { return model().storage(); };
    auto* purge =
        shownWhen([this] { return model().canClearStorage(); },
                  zvQuickHelp(new ZVSettingsButton({.title = text(SK::as_purge),
                                                    .action = [this] { st_.purge(); },
                                                    .enabled = [this] { return model().clearStorageEnabled(); }}),
                              text(SK::as_purge), text(SK::as_purge_note)));
    auto* uses = new UsesLine([this, storageReport, limitGB] {
        const std::optional<BlackBoxStorage> report = storageReport();
        return usesPieces(report ? report->bytes : 0, limitGB(), t());
    });
    auto* bar = new StorageBar(
        [storageReport, limitGB] {
            const std::optional<BlackBoxStorage> report = storageReport();
            return storageFraction(report ? double(report->bytes) / kGigabyte : 0, limitGB());
        },
        text(SK::as_storage));
    auto* cap = new Label([this, limitGB] { return t()(SK::as_limit_cap, {{"limit", amountText(limitGB(), t())}}); },
                          {12}, ZVVantrell::textDim);
    auto* usage =
        shownWhen([storageReport] { return storageReport().has_value(); },
                  box(column({.spacing = 8}, {row({}, {grow(uses), purge}), bar, row({}, {stretch(), cap})})));

    std::vector<std::pair<BlackBoxLimit, QString>> limits;
    auto* limit = new ZVSettingsRow(text(SK::as_bb_limit), {.help = Live<QString>([this] {
                                                                return prefs_.bbLimit() == BlackBoxLimit::automatic
                                                                           ? t()(SK::as_bb_auto_hint)
                                                                           : QString();
                                                            })},
                                    {new ZVSettingsPopup<BlackBoxLimit>({
                                        .label = text(SK::as_bb_limit),
                                        .value = [this, autoGB] { return limitTitle(prefs_.bbLimit(), t(), autoGB()); },
                                        .options =
                                            [this, autoGB] {
                                                ZVSettingsPopup<BlackBoxLimit>::Entries entries;
                                                for (const BlackBoxLimit each : kAllBlackBoxLimits)
                                                    entries.emplace_back(each, limitTitle(each, t(), autoGB()));
                                                return entries;
                                            },
                                        .pick =
                                            [this](BlackBoxLimit chosen) {
                                                if (!recording()) prefs_.bbLimit = chosen;
                                            },
                                        .width = 200,
                                        .enabled = [this] { return !recording(); },
                                    })});
    const auto pendingCount = [storageReport] {
        const std::optional<BlackBoxStorage> report = storageReport();
        return report ? report->pendingTakes : 0;
    };
    auto* pending =
        shownWhen([pendingCount] { return pendingCount() >= 1; },
                  box(column({.spacing = 8},
                             {divider(), amberLine([this, pendingCount] { return pendingText(pendingCount(), t()); },
                                                   ZVSettingsColor::statusText)})));
    auto* locked = new ZVSettingsLockable([this] { return recording(); }, {diskBar, usage, divider(), limit, pending});
    auto* lockedLine =
        shownWhen([this] { return recording(); },
                  new ZVSettingsStatus([this] { return ZVSettingsStatus::Kind::locked(t()(SK::as_locked)); }));

    return {new ZVSettingsCard({.title = text(SK::as_storage), .help = text(SK::as_storage_sub)},
                               {folderBlock(), divider(), locked, lockedLine})};
}

} // namespace zv
