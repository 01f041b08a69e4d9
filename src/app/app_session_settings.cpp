#include "app/app_session.h"

#include "runtime/app_info.h"
#include "runtime/arguments.h"
#include "session/link/link_backend.h"
#include "ui/screens/session/keys/artist_keys.h"
#include "ui/screens/settings/artist_settings_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <filesystem>

#include <sys/stat.h>

namespace zv {
namespace {

constexpr double kSearchSeconds = 1.5;
constexpr double kNoUpdaterSeconds = 0.6;
constexpr mode_t kPrivateFolder = 0700; ///< as the engine makes a folder for takes

/// Makes a folder and its missing parents as the engine does; those that are there stay as they are.
void makePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        ::mkdir(made.c_str(), kPrivateFolder);
    }
}

QString withoutEllipsis(QString text) {
    return text.remove(QChar(0x2026));
}

/// Hands a folder to the desktop's opener, and tells whether anything took it: without a file manager the opener
/// ends with a failure. An opener that waits for the file manager it started leaves it open when the application
/// quits, which ends the opener alone.
void openWithTheDesktop(const QString& folder, std::function<void(bool opened)> done) {
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Once, by whichever signal comes first: a failed start also ends as an error.
    const auto report = [opener, reported = std::make_shared<bool>(false),
                         done = std::make_shared<std::function<void(bool)>>(std::move(done))](bool opened) {
        if (std::exchange(*reported, true)) return;
        opener->deleteLater();
        (*done)(opened);
    };
    QObject::connect(opener, &QProcess::finished, opener, [report](int code, QProcess::ExitStatus status) {
        report(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) report(false);
    });
    opener->start("xdg-open", {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
}

} // namespace

QString AppSession::versionText() {
    const AppInfo& info = AppInfo::main();
    QString version = info.version().value_or(QString());
    const std::optional<QString> build = info.build();
    if (build && *build != version) return version + " (" + *build + ")";
    return version;
}

std::unique_ptr<ArtistSetup> AppSession::makeSetup() {
    auto setup = std::make_unique<ArtistSetup>(audio, prefs);
    setup->startTone = [this](const QString& uid, int first, ArtistSetup::Tone which, std::function<void()> ended) {
        // The simulated card runs inside the engine, out of the sound server's reach: a stream to it would play
        // nowhere, so the assistant says that the tone cannot play there.
        if (simulatesCard()) return false;
        return tone.play(uid, first, which != ArtistSetup::Tone::right, which != ArtistSetup::Tone::left,
                         std::move(ended));
    };
    setup->stopTone = [this] { tone.stop(); };
    return setup;
}

std::optional<MeterFrame> AppSession::inputFrame() const {
    if (std::optional<MeterFrame> frame = model()->meters()) return frame;
    if (const std::shared_ptr<EngineBackend>& monitor = sound()) return monitor->meters();
    return std::nullopt;
}

void AppSession::setupSettings() {
    setupKeys();
    settingsState.version = versionText();
    bindUpdates();
    attachLocalPhoto();

    std::vector<CameraInfo> cameras;
    for (const CaptureDevice& device : LinkBackend::cameraList()) cameras.push_back({device.uniqueID, device.name});
    settingsState.cameras = cameras;

    settingsState.micLevel = [this, alive = lifetime_.token()] {
        return alive.expired() ? std::nullopt : ArtistSettingsState::liveMicLevel(inputFrame());
    };
    settingsState.micStereo = [this, alive = lifetime_.token()] {
        return alive.expired() ? std::nullopt : ArtistSettingsState::liveMicStereo(inputFrame());
    };
    settingsState.setPreview = lifetime_.guard([this](bool on) { setCameraPreview(on); });
    cameraPreview.log = log;
    cameraPreview.synthetic = args.contains("--synthetic-camera");
    settingsState.preview = [this, alive = lifetime_.token()]() -> QWidget* {
        if (alive.expired()) return nullptr;
        const ViewFactory make = cameraPreview.view(link().get(), prefs.mirror());
        return make ? make() : nullptr;
    };

    settingsState.retry = lifetime_.guard([this] {
        settingsState.searching = true;
        audio.devicesChanged();
        // Each search clears its own flag; a later one does not put that off.
        auto* pending = new Timer;
        *pending = systemClock().after(kSearchSeconds, [this, pending, alive = lifetime_.token()] {
            if (!alive.expired()) settingsState.searching = false;
            delete pending;
        });
    });
    settingsState.testSound = lifetime_.guard([this] {
        if (audio.recording()) return;
        // As in the setup assistant: the tone cannot reach the simulated card, and the settings say so.
        settingsState.testRefused = simulatesCard();
        if (simulatesCard()) return;
        const std::optional<ZVAudioDevice>& device = audio.resolved().device;
        const std::optional<QString> uid = device ? std::optional(device->uid) : std::nullopt;
        const bool started = tone.play(uid, 1, true, true, lifetime_.guard([this] { settingsState.testing = false; }));
        settingsState.testing = started;
    });
    // The account's dialogs (sign-in, photo) open over the settings panel while it is up, else over the active window.
    account->sheetParent = [this, alive = lifetime_.token()]() -> QWidget* {
        return alive.expired() ? nullptr : settingsWindow.window();
    };
    settingsState.purge = lifetime_.guard([this] { confirmPurge(); });
    const std::optional<QString> named = optionValue(args, "--bb-dir");
    const RecordingFolders::Choice given = named && !named->isEmpty()
                                               ? std::optional(RecordingFolder{QFileInfo(*named).absoluteFilePath()})
                                               : std::nullopt;
    // Each engine makes the folder as it starts; made now, it is there while no engine runs as well, and the disk
    // it lies on reads as connected. Should it fail, the folder reads as unavailable, which then it is.
    if (given) makePrivateFolders(given->path.toStdString());
    settingsState.folderInUse = [given](const RecordingFolders::Choice& chosen) { return given ? given : chosen; };
    settingsState.chooseFolder = lifetime_.guard([this] { chooseRecordingFolder(); });
    settingsState.showFolder = lifetime_.guard([this] { showRecordingFolder(); });
    settingsState.isSettingsWindow = [this](const QWidget* window) {
        return window && window == settingsWindow.window();
    };
    prefs.onRecordingFolder = lifetime_.guard([this] { handOverFolders(); });
    settingsState.checkUpdates = lifetime_.guard([this] {
        if (updater().isConfigured()) return updater().checkForUpdates();
        settingsState.updateCheck = ArtistUpdateCheck::checking;
        auto* pending = new Timer;
        *pending = systemClock().after(kNoUpdaterSeconds, [this, pending, alive = lifetime_.token()] {
            if (!alive.expired()) settingsState.updateCheck = ArtistUpdateCheck::unavailable;
            delete pending;
        });
    });
    prefs.onCamera = lifetime_.guard([this](const std::optional<QString>& id) {
        if (link()) link()->setCamera(id);
        if (settingsState.previewLive.peek()) setCameraPreview(true);
    });
    prefs.onBBLimit = lifetime_.guard([this](BlackBoxLimit limit) { handOverLimit(limit); });
    showStoredPhoto();
    settingsState.pickPhoto = lifetime_.guard([this] { pickPhoto(); });
}

void AppSession::setupKeys() {
    ArtistKeys& keys = ArtistKeys::shared();
    keys.table = [this] { return prefs.shortcutTable(); };
    keys.suspended = [this] { return settingsState.recording().has_value() && settingsWindow.isVisible(); };
    keys.idle = [this] { return isIdle(); };
    keys.covered = [this] { return guest.showsCard(); };
    keys.video = [this, alive = lifetime_.token()] { return alive.expired() ? std::nullopt : videoViews(); };
    keys.invite = [this, alive = lifetime_.token()] { return alive.expired() ? std::nullopt : inviteOffer(); };
    keys.pasteInvite = lifetime_.guard([this] { guest.showLinkField(); });
}

void AppSession::setCameraPreview(bool on) {
    cameraPreviewWanted = on;
    LinkBackend* running = link().get();
    // While the session's own camera is on, the settings window shows no second picture of it.
    const bool wanted = on && (!running || !model()->cameraOn());
    const bool hasCamera = !settingsState.cameras->empty() || cameraPreview.synthetic;
    if (wanted && hasCamera) {
        const std::optional<CameraInfo> camera = settingsState.effectiveCamera(prefs.cameraID());
        cameraPreview.set(true, running, camera ? std::optional(camera->id) : std::nullopt,
                          lifetime_.guard([this](bool live) { settingsState.previewLive = live; }));
        return;
    }
    cameraPreview.set(false, running, std::nullopt, [](bool) {});
    settingsState.previewLive = false;
}

/// The preview moves between the own camera and that of the session that has just begun or ended.
void AppSession::restartCameraPreview() {
    if (!cameraPreviewWanted) return;
    settingsState.previewLive = false;
    setCameraPreview(true);
}

void AppSession::handOverFolders() {
    const PerformerPrefs::EngineFolders folders = prefs.engineFolders();
    // Running engines keep their folder; the next start takes the new one.
    for (const auto& backend : {engine(), sound()}) {
        if (backend) backend->setRecordingFolders(folders.pick, folders.previous);
    }
    if (link()) link()->setRecordingFolders(folders.pick, folders.previous);
}

void AppSession::handOverLimit(BlackBoxLimit limit) {
    for (const auto& backend : {engine(), sound()}) {
        if (backend) backend->setBlackBoxLimit(limit);
    }
    if (link()) link()->setBlackBoxLimit(limit);
}

void AppSession::confirmPurge() {
    SessionModel& session = *model();
    ZVSettingsPanel* panel = settingsWindow.window();
    if (!session.clearStorageEnabled() || !panel) return;
    const L10n t = strings.named({});
    const std::optional<BlackBoxStorage> report = session.storage();
    const QString size = ArtistSettingsView::sizeText(report ? report->clearableBytes : 0, t);
    auto* ask = new QMessageBox(panel);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setWindowModality(Qt::WindowModal);
    ask->setText(t(SK::as_purge_q, {{"size", size}}));
    ask->setInformativeText(t(SK::as_purge_q_sub));
    QPushButton* clear = ask->addButton(withoutEllipsis(t(SK::as_purge)), QMessageBox::AcceptRole);
    ask->addButton(t(SK::as_cancel), QMessageBox::RejectRole);
    QObject::connect(ask, &QMessageBox::finished, ask, [this, ask, clear, alive = lifetime_.token()] {
        if (!alive.expired() && ask->clickedButton() == clear) static_cast<void>(model()->clearStorage());
    });
    ask->open();
}

void AppSession::chooseRecordingFolder() {
    ZVSettingsPanel* panel = settingsWindow.window();
    if (audio.recording() || model()->isRecording() || !panel) return;
    auto* dialog = new QFileDialog(panel, strings(SK::as_folder));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, withoutEllipsis(strings(SK::as_folder_choose)));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [this, alive = lifetime_.token()](const QString& chosen) {
                         if (!alive.expired() && !chosen.isEmpty()) settingsState.pickFolder(chosen, prefs);
                     });
    dialog->open();
}

RecordingFolders::Choice AppSession::recordingFolderInUse() const {
    return settingsState.folderInUse(prefs.recordingFolder());
}

void AppSession::showRecordingFolder() {
    const RecordingFolderStatus status = RecordingFolders::status(recordingFolderInUse(), QDir::homePath());
    QString path = QDir::cleanPath(status.path);
    // A folder that has gone is shown by the nearest one that is still there.
    while (path != "/" && !QFileInfo::exists(path)) path = QFileInfo(path).path();
    settingsState.folderNotShown = false;
    openWithTheDesktop(path, lifetime_.guard([this](bool opened) { settingsState.folderNotShown = !opened; }));
}

} // namespace zv
