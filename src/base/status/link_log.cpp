#include "base/status/link_log.h"

#include <utility>

namespace zv {
namespace {

QString quoted(QString text) {
    return '"' + text.replace('"', '\'').replace('\n', ' ') + '"';
}

QString lineStart(const QString& app) {
    return QString(ZVLinkLog::prefix) + ' ' + app;
}

} // namespace

ZVLinkLog::Entry ZVLinkLog::Entry::of(const ZVLinkStatusText& text, const QString& node, const QStringList& why) {
    return {rawValue(text.state), text.pill, text.line1, text.line2, rawValue(text.lock), node, why};
}

ZVLinkLog::ZVLinkLog(QString app, LogLine write, Clock& clock)
    : app_(std::move(app)), write_(std::move(write)), clock_(clock) {}

void ZVLinkLog::start(Provider provider) {
    timer_ = clock_.every(period, [this, provider = std::move(provider)] { feed(provider()); });
}

void ZVLinkLog::feed(const std::optional<Entry>& entry) {
    if (entry == last_) return;
    last_ = entry;
    write_(entry ? line(app_, *entry) : lineStart(app_) + " state=hidden");
}

QString ZVLinkLog::line(const QString& app, const Entry& entry) {
    return lineStart(app) + " state=" + entry.state + " pill=" + quoted(entry.pill) + " line1=" + quoted(entry.line1) +
           " line2=" + quoted(entry.line2) + " lock=" + entry.lock +
           " node=" + (entry.node.isEmpty() ? "-" : entry.node) +
           " why=" + (entry.why.isEmpty() ? "-" : entry.why.join(','));
}

} // namespace zv
