#include "app/process/run_modes.h"

#include "app/windows/about_panel.h"
#include "os/files.h"
#include "runtime/arguments.h"
#include "runtime/clock.h"
#include "ui/screens/shots/artist_settings_shots.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/self_test.h"
#include "ui/screens/shots/shots.h"
#include "ui/screens/shots/video_shots.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QWidget>

#include <cstdio>

namespace zv {
namespace {

bool shootAboutPanel(const QString& file) {
    constexpr double kSettleSeconds = 0.6;
    const std::unique_ptr<QWidget> panel = makeAboutPanel();
    panel->show();
    QEventLoop loop;
    const Timer settled = systemClock().after(kSettleSeconds, [&loop] { loop.quit(); });
    loop.exec();

    QByteArray png;
    QBuffer buffer(&png);
    // Written as the other shots are, into a plain file of this user's that no link leads elsewhere.
    const bool written =
        buffer.open(QIODevice::WriteOnly) && panel->grab().save(&buffer, "PNG") &&
        !os::writeFileInPlace(file.toStdString(), {png.constData(), static_cast<std::size_t>(png.size())});
    std::puts(written ? "about-shot ok" : "about-shot FAIL");
    return written;
}

void say(const QString& line) {
    std::puts(line.toUtf8().constData());
}

bool shootAll(const QString& folder) {
    const int total = Shots::render(folder) + Shots::renderAudio(folder) + VideoShots::render(folder) +
                      VideoShots::renderCamOff(folder) + ArtistSettingsShots::render(folder) +
                      ArtistShots::render(folder, false);
    say(QString("shots: %1 PNG → %2").arg(total).arg(QDir(folder).absolutePath()));
    return total >= 1;
}

bool shootAudioVariants(const QString& folder) {
    const int count = ArtistSettingsShots::renderR462(folder);
    say(QString("r462-shots: %1 PNG").arg(count));
    return count >= 1;
}

bool shootReferences(const QString& folder) {
    const int count = ArtistSettingsShots::renderR435(folder, ZVLang::en);
    say(QString("r435-shots: %1 PNG").arg(count));
    return count >= 1;
}

bool shootMainWindow(const QString& folder) {
    const int count = ArtistShots::render(folder, true);
    say(QString("r142-shots: %1 PNG").arg(count));
    return count >= 1;
}

bool listMainWindowShots(const QString&) {
    for (const ArtistShots::Shot& shot : ArtistShots::shots()) say(shot.name + ' ' + shot.props);
    return true;
}

} // namespace

std::vector<RunMode> runModes() {
    using enum RunMode::Takes;
    return {
        {"--shots", value, shootAll},
        {"--r462-shots", value, shootAudioVariants},
        {"--r435-shots", value, shootReferences},
        {"--r142-shots", value, shootMainWindow},
        {"--r142-refs", nothing, listMainWindowShots},
        {"--about-shot", value, shootAboutPanel},
        {"--selftest", nothing, [](const QString&) { return SelfTest::run(); }},
    };
}

std::optional<std::function<bool()>> chooseRunMode(const std::vector<RunMode>& modes, const QStringList& arguments) {
    for (const RunMode& mode : modes) {
        const std::optional<QString> value = optionValue(arguments, mode.option);
        const bool asked = mode.takes == RunMode::Takes::value ? value.has_value() : arguments.contains(mode.option);
        if (asked) return [run = mode.run, value] { return run(value.value_or("")); };
    }
    return std::nullopt;
}

} // namespace zv
