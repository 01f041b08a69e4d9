#pragma once

#include "base/log/app_log.h"
#include "base/status/link_vocabulary.h"
#include "runtime/clock.h"
#include "runtime/text.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

/// Writes a line whenever the link status on screen changes, so that the log tells what the user saw and why.
/// Main thread.
class ZVLinkLog {
public:
    struct Entry {
        QString state;
        QString pill;
        QString line1;
        QString line2;
        QString lock;
        QString node;    ///< the relay node's label
        QStringList why; ///< short tags for the reasons behind the status

        [[nodiscard]] static Entry of(const ZVLinkStatusText& text, const QString& node, const QStringList& why);

        bool operator==(const Entry&) const = default;
    };

    /// Gives none while no status is shown.
    using Provider = std::function<std::optional<Entry>()>;

    static constexpr const char* prefix = "ui-link:";
    static constexpr double period = 0.25;

    /// `app` is the role word of each line.
    explicit ZVLinkLog(QString app, LogLine write = ZVAppLog::line, Clock& clock = systemClock());

    /// Feeds what `provider` gives, every `period` seconds.
    void start(Provider provider);
    void stop() { timer_.cancel(); }

    void feed(const std::optional<Entry>& entry);

    [[nodiscard]] static QString line(const QString& app, const Entry& entry);

private:
    QString app_;
    LogLine write_;
    Clock& clock_;
    std::optional<Entry> last_;
    Timer timer_;
};

} // namespace zv
