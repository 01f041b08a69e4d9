#include "ui/kit/link/conn_stats_panel.h"

#include "runtime/numbers.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/link/conn_stats_view.h"
#include "ui/kit/link/stats_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace zv {
namespace {

constexpr int kScreenInset = 24;

QString compactKey(const QString& autosave) {
    return autosave + " compact";
}

/// Its text is "x y width height".
QString frameKey(const QString& autosave) {
    return "NSWindow Frame " + autosave;
}

/// None when no screen shows that place any more: a window without a title bar could not be fetched back.
std::optional<QPoint> savedCorner(const QString& frame) {
    const std::optional<int> x = parseInt32(frame.section(' ', 0, 0));
    const std::optional<int> y = parseInt32(frame.section(' ', 1, 1));
    if (!x || !y || !QGuiApplication::screenAt((QPointF(*x, *y) + QPointF(kScreenInset, kScreenInset)).toPoint()))
        return std::nullopt;
    return QPoint(*x, *y);
}

} // namespace

ZVConnStatsPanel::ZVConnStatsPanel(std::shared_ptr<ZVConnStatsModel> model, QString autosave, UserDefaults& defaults)
    : copy([](const QString& text) { QGuiApplication::clipboard()->setText(text); }),
      model_(std::move(model)),
      autosave_(std::move(autosave)),
      defaults_(defaults) {
    model_->compact = defaults_.boolean(compactKey(autosave_)).value_or(false);
}

ZVConnStatsPanel::~ZVConnStatsPanel() = default;

bool ZVConnStatsPanel::isVisible() const {
    return panel_ && panel_->isVisible();
}

QWidget* ZVConnStatsPanel::window() const {
    return panel_.get();
}

void ZVConnStatsPanel::show() {
    const bool isNew = !panel_;
    if (isNew) make();
    model_->tick();
    fit();
    if (isNew) place();
    panel_->show();
    panel_->raise();
    startTimer();
}

void ZVConnStatsPanel::close() {
    timer_.cancel();
    if (panel_) panel_->hide();
}

void ZVConnStatsPanel::toggle() {
    isVisible() ? close() : show();
}

void ZVConnStatsPanel::toggleCompact() {
    model_->compact = !model_->compact.peek();
    defaults_.set(compactKey(autosave_), model_->compact.peek());
    fit();
}

void ZVConnStatsPanel::make() {
    panel_ = std::make_unique<ZVStatsNSPanel>();
    panel_->onClose = [this] { close(); };
    panel_->onMoved = [this] { saveFrame(); };
    view_ = new ZVConnStatsView(
        *model_, [this](const QString& text) { callHost(copy, text); }, [this] { toggleCompact(); });
    // A small screen at a large scale is lower than the full form (1024 × 600 at 1.5 is 400 points high): its
    // sections scroll there, where it ran off the screen.
    panel_->setLayout(column({}, {view_}));
    panel_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

void ZVConnStatsPanel::fit() {
    if (!panel_) return;
    const QSize wanted = view_->sizeHint();
    const QScreen* screen = panel_->screen();
    const int most = screen ? screen->availableGeometry().height() - 2 * kScreenInset : wanted.height();
    panel_->setFixedSize(wanted.width(), std::max(std::min(wanted.height(), most), 0));
}

void ZVConnStatsPanel::place() {
    if (const auto corner = savedCorner(defaults_.text(frameKey(autosave_)).value_or(QString())))
        return panel_->move(*corner);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // A screen narrower than the panel and its inset shows its left edge.
    panel_->move(std::max(area.x() + area.width() - panel_->width() - kScreenInset, area.x()), area.y() + kScreenInset);
}

void ZVConnStatsPanel::saveFrame() {
    const QRect frame = panel_->geometry();
    defaults_.set(frameKey(autosave_),
                  QString("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void ZVConnStatsPanel::startTimer() {
    if (!timerRunning()) timer_ = model_->clock.every(ZVConnStatsModel::interval, [this] { model_->tick(); });
}

void ZVConnStatsGate::update(bool allowed) {
    allowed_ = allowed;
    if (!allowed && panel_) panel_->close();
}

void ZVConnStatsGate::toggle() {
    if (!allowed_) return;
    if (!panel_) panel_ = make_();
    panel_->toggle();
}

} // namespace zv
