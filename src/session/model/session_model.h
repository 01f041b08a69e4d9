#pragma once

#include "base/audio/preset_pad.h"
#include "base/notes/daw_state.h"
#include "base/notes/note_bar_state.h"
#include "base/notes/note_image_link.h"
#include "base/status/disk_report.h"
#include "base/status/drop_watch.h"
#include "base/status/link_feed.h"
#include "base/status/link_grade_tracker.h"
#include "base/status/link_verdict.h"
#include "base/status/net_badge.h"
#include "base/status/server_watch.h"
#include "base/status/session_clock.h"
#include "runtime/clock.h"
#include "runtime/properties.h"
#include "runtime/user_defaults.h"
#include "services/awdl/awdl_guard.h"
#include "session/model/vocabulary/presentation.h"
#include "session/model/vocabulary/session_backend.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zv {

/// One session as the performer's interface sees it (docs/session-model.md). It changes when its backend
/// reports an event, when one of its watches wakes and when the performer acts. Main thread only.
///
/// Properties and queries alike are read with parentheses, `model.linked()`, and are observable.
/// Times are those of the clock's `now()`.
class SessionModel final : public std::enable_shared_from_this<SessionModel> {
    template <class T>
    using State = Published<T, SessionModel>;

    // Before the properties, whose initial values come from these.
    const std::shared_ptr<SessionBackend> backend_;
    const std::vector<ParamSpec> table_;
    Clock& clock_;
    UserDefaults* const prefs_;

public:
    static constexpr double connectingLongSeconds = 15;
    static constexpr double weakShowSeconds = 2;
    static constexpr double talkDotHoldSeconds = 1;
    static constexpr double savedBannerSeconds = 3.5;
    static constexpr double paramHoldSeconds = 1;
    static constexpr double micHoldSeconds = 1;
    static constexpr double micNoticeSeconds = 2;
    static constexpr double peerTypingSeconds = 3;
    static constexpr double presenceGap = 0.1;
    /// How long a take that recorded before the producer's WELCOME waits to be told again that it records. The
    /// producer says so with the WELCOME; the wait keeps the take's plate, and the settings that hold still during a
    /// take, from a moment without it should that word come in a later poll.
    static constexpr double welcomeTakeSeconds = 2;
    static constexpr const char* showNumbersKey = "artist.showNumbers";
    static constexpr const char* quickHelpKey = "artist.quickHelp";
    static constexpr const char* fxPresetsKey = "artist.fxPresets";
    static constexpr const char* netPopoverOpenedLine = ZVNetBadgeRules::popoverOpenedLine;
    static constexpr auto cueChannels = ParamKey::cueChannels;

    /// The application sets these two at its start.
    static inline std::function<std::optional<bool>()> defaultNetUp = [] { return std::optional<bool>(); };
    static inline LogLine journalSink = [](const QString&) {};

    /// Attaches to the backend and joins; what the backend reports meanwhile is applied before this returns.
    /// The clock and the preferences, which may be null, must outlive the model.
    [[nodiscard]] static std::shared_ptr<SessionModel> make(std::shared_ptr<SessionBackend> backend,
                                                            std::vector<ParamSpec> table = ParamTable::standard(),
                                                            Clock& clock = systemClock(),
                                                            UserDefaults* prefs = nullptr);

    [[nodiscard]] const std::shared_ptr<SessionBackend>& backend() const { return backend_; }
    [[nodiscard]] Clock& clock() const { return clock_; }
    void apply(const SessionEvent& event);

    // ---- Who is there

    State<QString> producerName; ///< the talk session's name for them, else the engine's
    State<QString> myName;
    State<bool> producerPresent; ///< on the audio link
    State<bool> talkPresent;     ///< in the talk session
    State<bool> producerWasHere;
    State<bool> producerGone;
    State<bool> producerQuit; ///< ended the session, as opposed to dropping out
    State<bool> hasLeft;
    State<bool> endedByRoom;
    State<std::optional<int>> sessionSeconds; ///< since both sides were first online

    [[nodiscard]] bool producerHere() const { return producerPresent() || talkPresent(); }
    [[nodiscard]] bool leftByButton() const { return hasLeft() && !endedByRoom(); }
    [[nodiscard]] std::optional<int> sessionTimeShown() const;
    /// Whether an update of the application must wait.
    [[nodiscard]] bool updateBlocked(bool hasSession) const;
    /// Once; afterwards writes are refused, but events are still applied.
    void leave();
    void endByRoom();

    // ---- The link

    State<bool> linked; ///< the audio link is up
    State<std::optional<double>> unlinkedSince{clock_.now()};
    State<bool> connectingOverdue;
    State<LinkQuality> link{LinkQuality::good};
    State<std::optional<double>> weakSince;
    State<bool> weakShown;
    State<TalkStatus> talk;
    State<bool> serverDown;
    State<std::optional<ZVDropInfo>> drop; ///< what the drop screen shows
    State<bool> wifiStall;
    State<bool> sealed;
    Observable<bool> hasRoomKey;
    Observable<bool> keyMismatch;
    Observable<std::optional<int>> verifyCode;
    /// Asks for the full invite link; the stage offers that only while it is set.
    std::function<void()> onEnterLink;
    std::function<std::optional<bool>()> netUp = [] { return defaultNetUp(); };

    [[nodiscard]] bool talkUp() const { return talkPresent() && talk->link != TalkLink::none; }
    [[nodiscard]] bool peerLost() const;
    [[nodiscard]] bool bothLost() const;
    [[nodiscard]] bool reconnecting() const;
    [[nodiscard]] bool keySecured() const { return linked() && hasRoomKey() && sealed() && !keyMismatch(); }
    [[nodiscard]] bool linkRefused() const { return talk->hubRefused && !linked() && !hasLeft(); }
    [[nodiscard]] HeaderLink headerLink() const;
    [[nodiscard]] Connection connection() const;
    [[nodiscard]] bool recordWait() const;

    /// Steps of the watches, for scripted scenes that move their own clock.
    void connectingTick();
    void weakTick();
    void sessionTick();
    void gradeTick();
    void netBadgeTick();

    // ---- Its grade, and services that share the radio

    State<ZVLinkFeed> linkFeed;
    State<std::optional<ZVLinkGrade>> linkOwnGrade;
    State<std::optional<ZVLinkGrade>> linkGrade; ///< the worse of the own and the producer's
    State<std::optional<ZVLinkBlame>> linkBlame;
    State<bool> netServicesOn;
    State<bool> showNetBadge;
    /// Never null, and inert until the application puts its own here.
    Observable<std::shared_ptr<ZVAwdlGuard>> awdl{std::make_shared<ZVAwdlGuard>(nullptr, nullptr, nullptr, clock_)};

    [[nodiscard]] ZVLinkMeasure linkMeasure() const;
    [[nodiscard]] bool showNetHint() const { return netServicesOn() && !isRecording(); }
    [[nodiscard]] static QString netHintLine(bool shown, bool netOn, bool recording);
    void netPopoverOpened() const { journalSink(netPopoverOpenedLine); }

    // ---- Takes and the disk

    using DiskProbe = std::function<std::optional<ZVDiskReport>()>;

    State<std::optional<std::int64_t>> recordingTake;
    State<std::optional<std::int64_t>> savedTake;
    State<std::optional<double>> savedAt;
    State<std::int64_t> takesToday;
    State<std::map<std::int64_t, std::int64_t>> uploading; ///< percent by take
    State<Troubles> troubles;
    State<CardRate> cardRate;
    State<std::optional<SessionFormat>> format;
    State<std::optional<BlackBoxStorage>> storage;
    State<std::optional<ZVDiskReport>> diskReport;
    /// While the engine refuses to start for want of disk space: the free GB that it needs to record.
    State<std::optional<double>> roomNeededGB;
    /// While no engine runs since its start failed for another reason.
    State<bool> audioStopped;
    Hooked<DiskProbe> diskProbe{nullptr, FollowUp::always, [this] { refreshDisk(); }};

    [[nodiscard]] bool isRecording() const { return recordingTake->has_value(); }
    [[nodiscard]] Banner banner() const;
    [[nodiscard]] std::optional<SessionFormat> shownFormat() const;
    [[nodiscard]] bool lowSpace() const;
    [[nodiscard]] std::optional<ZVDiskWarning> diskWarning() const;
    [[nodiscard]] bool canClearStorage() const { return backend_->canClearConfirmed() && storage->has_value(); }
    [[nodiscard]] bool clearStorageEnabled() const;
    /// Asks for the confirmed recordings to be deleted; false when that is not on offer.
    bool clearStorage();
    void refreshDisk();

    // ---- Shared parameters

    using Params = std::map<QString, ParamEntry>;

    State<Params> params;
    State<std::int64_t> rejected; ///< how many reported writes did not fit the table

    [[nodiscard]] const std::vector<ParamSpec>& table() const { return table_; }
    /// Null for a key that the table lacks.
    [[nodiscard]] const ParamSpec* spec(const QString& key) const { return ParamTable::find(table_, key); }
    [[nodiscard]] std::vector<ParamSpec> specs(ParamSpec::Place place) const;
    /// 0, false and empty for a key that is unknown or of another kind.
    [[nodiscard]] double level(const QString& key) const;
    [[nodiscard]] bool flag(const QString& key) const;
    [[nodiscard]] QString choice(const QString& key) const;
    [[nodiscard]] bool changedByProducer(const QString& key) const;
    /// Whether the performer moved this level so lately that the producer's writes wait in `heldRemote`.
    [[nodiscard]] bool isHeld(const QString& key, double now) const;
    [[nodiscard]] const Params& heldRemote() const { return heldRemote_; }
    /// The performer's write; false when it is refused. `params` changes only when the backend echoes it.
    bool set(const QString& key, const ParamValue& value);

    // ---- The cue mix, the effects and the meters

    [[nodiscard]] double cueDB(const QString& channel) const { return MixGain::db(level(channel)); }
    [[nodiscard]] int pan(const QString& channel) const;
    [[nodiscard]] bool cueMute(const QString& channel) const;
    [[nodiscard]] bool cueSolo(const QString& channel) const { return flag(ParamKey::solo(channel)); }
    /// Muted, or left out of a solo.
    [[nodiscard]] bool cueSilent(const QString& channel) const;
    [[nodiscard]] bool cueChangedByProducer(const QString& channel) const;
    bool setCueDB(const QString& channel, double db);
    bool setPan(const QString& channel, std::int64_t position);
    bool setCueMute(const QString& channel, bool on);
    bool setCueSolo(const QString& channel, bool on);

    [[nodiscard]] FxValues fxValues() const;
    bool setFx(const QString& key, double value);
    [[nodiscard]] ZVPresetPad& presets();
    /// Takes and stores presets that came from the synchronised profile.
    void adoptFxPresets(const ZVFxPresets& adopted);

    [[nodiscard]] std::optional<MeterFrame> meters() const { return backend_->meters(); }
    void setAnalyzer(bool on) { backend_->setAnalyzer(on); }

    // ---- Microphone and talk

    State<std::optional<double>> micHoldStarted;
    State<bool> micHoldNotice;
    State<bool> talkHeld;
    State<bool> talkLatched;
    State<bool> producerTalking;
    State<bool> producerTalkDot; ///< stays lit through short pauses

    /// During a take only a hold switches the microphone off.
    [[nodiscard]] bool micNeedsHold() const { return flag(ParamKey::mic) && isRecording(); }
    [[nodiscard]] std::optional<double> micHoldFraction(double at) const;
    /// A button or key calls `micPressBegan` on its way down, and `micPressEnded`, then `micTap`, on its way up.
    void micPressBegan();
    void micPressEnded();
    void micTap();
    /// Without regard to a take.
    void toggleMic();
    void showMicHoldNotice();

    [[nodiscard]] bool talkButtonVisible() const { return !hasLeft() && choice(ParamKey::hear) == HearMode::ptt; }
    [[nodiscard]] bool talkButtonEnabled() const { return talkButtonVisible() && flag(ParamKey::mic); }
    void talkBegan();
    void talkLatch();
    void talkEnded();

    // ---- The stage

    State<std::optional<Lyrics>> lyrics;
    Observable<bool> lyricsHidden;
    State<bool> lyricsBadge;   ///< new text waits unseen
    State<bool> textEmptyOpen; ///< the text panel was opened with nothing from the producer in it
    State<RemoteVideo> remoteVideo{RemoteVideo::off};
    State<std::optional<RemoteShare>> remoteShare;
    State<bool> cameraOn;
    State<std::optional<double>> remoteAspect;
    State<std::optional<double>> myAspect;
    Observable<bool> videoSwapped;
    State<std::optional<ZVDawTransport>> dawTransport;
    State<std::optional<QString>> dawProject;
    State<std::optional<bool>> dawIO;

    [[nodiscard]] StageContent stage() const;
    [[nodiscard]] std::optional<StageLine> stageLine() const;
    [[nodiscard]] std::optional<CenterCard> centerCard() const;
    [[nodiscard]] bool lyricsAvailable() const;
    [[nodiscard]] bool textOpen() const;
    [[nodiscard]] bool cameraAvailable() const { return backend_->hasVideo(); }
    /// The session offers the camera, and this computer has one: else the camera's controls say why they do nothing.
    [[nodiscard]] bool cameraFound() const { return backend_->hasCamera(); }
    /// How many lines of DAW state could not be read.
    [[nodiscard]] int dawBad() const { return dawBad_; }
    void setTextOpen(bool open);
    void toggleLyrics();
    void toggleCamera();
    void swapVideo() { videoSwapped = !videoSwapped.peek(); }
    void receiveDaw(const QString& line);

    // ---- Switches of the interface

    Observable<bool> soundOpen;
    Hooked<bool> metersPre{false, FollowUp::onChange, [this] { reportProfileChange(); }};
    Hooked<bool> showNumbers;
    Hooked<bool> quickHelp;
    /// Called after a change to a setting that the synchronised profile carries.
    std::function<void()> onProfileChange;

    // ---- The notepad

    State<Notebook> notebook;
    State<NoteTabID> noteSelected; ///< 0 for none, as everywhere
    Observable<std::map<NoteTabID, NoteRange>> noteSel;
    Observable<NoteTabID> noteRenaming;
    Hooked<ZVNoteMarker> noteMarker;
    Hooked<int> noteZoom;
    Hooked<bool> notepadDetached{false, FollowUp::always, [this] { reportNoteScreen(); }};
    Observable<bool> notePeerTyping;
    State<std::set<NoteTabID>> notePeerAlive; ///< tabs that show the producer's caret
    double noteCaretTTL = 5;

    /// Null for none; good until the notebook changes.
    [[nodiscard]] const NoteTab* selectedNote() const { return notebook->tab(noteSelected()); }
    [[nodiscard]] bool canAddNote() const { return notebook->producerTakesTabs; }
    [[nodiscard]] bool noteShownByProducer() const { return notebook->shown != 0 && notebook->tab(notebook->shown); }
    [[nodiscard]] NoteRange noteSelection(NoteTabID tab) const;
    [[nodiscard]] ZVNoteFormat noteFormat(NoteTabID tab) const;
    [[nodiscard]] ZVNoteBarState noteBarState(NoteTabID tab) const;
    [[nodiscard]] std::optional<ZVNotePeerCaret> notePeerCaret(NoteTabID tab) const;
    void selectNote(NoteTabID tab);
    void selectNoteRange(NoteRange range);
    /// The whole new text of the selected tab.
    void editNote(const QString& text);
    void newNote(const QString& name, const QString& defaultName);
    void renameNote(NoteTabID tab, const QString& name);

    /// What a format action applies to: the selection, else the word at the caret.
    [[nodiscard]] std::optional<NoteRange> noteTarget() const;
    /// None of these changes the notebook here; the result comes back from the backend.
    void toggleNoteBit(ZVNoteBits bit);
    void setNoteSize(ZVNoteSize size);
    void stepNoteSize(int step);
    void setNoteFont(ZVNoteFont font);
    void setNoteStyle(ZVNoteStyle style);
    /// Toggles the highlight.
    void markNote();
    /// Highlights in this colour and remembers it; none removes the highlight.
    void markNote(std::optional<ZVNoteMarker> color);
    void noteOps(const QStringList& lines);
    void sendPresence(bool typing);

    // ---- Images in notes

    Observable<std::optional<ZVImageError>> noteImageNotice;
    /// For a while after the notebook would not take what the performer typed or pasted, being full.
    Observable<bool> noteFullNotice;
    Observable<int> noteImagesPreparing;
    double noteImageIdlePeriod = 0.1;
    double noteImageFastPeriod = 0.02;
    double noteImageOffPeriod = 1;

    [[nodiscard]] const std::shared_ptr<ZVNoteImages>& noteImages() const { return noteImages_; }
    [[nodiscard]] ZVNoteImageLink& noteImageLink() { return noteImageLink_; }
    /// Into the selected tab, at the end of its selection unless a position is given.
    void insertNoteImages(std::vector<QByteArray> images, std::optional<int> at = {});
    /// Until the latest insertion has finished.
    Task<> waitNoteImages();
    void noteImagesTick();
    void retryNoteImage(const QString& id) { noteImages_->retry(id); }
    void cancelNoteImage(const QString& id) { noteImages_->cancel(id); }

private:
    using Step = void (SessionModel::*)();
    struct EventHandler;
    struct ImageBatch;

    SessionModel(std::shared_ptr<SessionBackend> backend, std::vector<ParamSpec> table, Clock& clock,
                 UserDefaults* prefs);
    void join();
    void reportProfileChange() const;

    void finishEvent();
    void applyParam(const SessionEvents::Param& event);
    void applyNotes(const Notebook& next);
    [[nodiscard]] const ParamEntry* entry(const QString& key) const;
    [[nodiscard]] bool showsProducer() const;
    [[nodiscard]] bool producerReachable() const { return linked() && producerPresent() && !hasLeft(); }

    Timer wakeAfter(double seconds, Step step);
    /// Whether `seconds` have passed since `since`. While they have not, `watch` runs `step` for the remainder.
    bool hasLasted(std::optional<double> since, double seconds, Timer& watch, Step step);
    void scheduleConnectingTick();
    void scheduleWeakTick();
    void scheduleTalkDotExpiry();
    void scheduleBannerExpiry();
    void scheduleHeldTick();
    void scheduleSessionTick();
    void expireTalkDot();
    void dropTalkDot();
    void expireBanner();
    void forgetUnannouncedTake();
    void heldTick();
    void micHoldTick();
    void serverTick();
    void dropTick();
    void journalNetHint();
    void dawLinkCheck();

    void writeFx(const FxValues& values);
    void sendNoteOps(NoteTabID tab, const QStringList& lines);
    void sendLeave(NoteTabID tab);
    void reportNoteScreen();
    void peerSeen(const Notebook& next);
    void peerCaretSeen(NoteTabID tab, const ZVNotePeer& peer);
    void peerTypingSeen(const ZVNotePeer& peer);
    void startNoteImageLoop();
    Task<> insertBatch(ImageBatch batch, std::optional<Promise<>> previous);
    void showImageNotice(ZVImageError error);
    void showNoteFullNotice();

    QString coreName_;
    QString talkName_;
    Observable<bool> talkWasPresent_;
    Observable<bool> bothSeen_; ///< the audio link and the talk link have been up together
    std::optional<double> talkOffAt_;
    bool holdConsumed_ = false; ///< the tap that ends this press is to be ignored
    bool userDefaultsApplied_ = false;
    bool netHintLogged_ = false;
    int dawBad_ = 0;

    std::map<QString, double> localSetAt_;
    Params heldRemote_;
    std::optional<ZVPresetPad> presets_;

    ZVSessionClock sessionClock_;
    ZVServerWatch serverWatch_;
    ZVDropWatch dropWatch_;
    ZVLinkGradeTracker gradeTracker_;
    ZVLinkVerdict verdict_;
    ZVNetBadgeGate netBadge_;

    NoteTabID noteScreenSent_ = 0;
    std::optional<double> notePresenceAt_;
    std::uint64_t notePeerSeq_ = 0;
    std::map<NoteTabID, std::uint64_t> notePeerSeqs_;
    std::map<NoteTabID, Timer> notePeerExpire_;
    Timer notePresencePending_;
    Timer notePeerClear_;

    const std::shared_ptr<ZVNoteImages> noteImages_;
    ZVNoteImageLink noteImageLink_;
    std::optional<Promise<>> noteImageTask_;
    Timer noteImageLoop_;
    Timer noteImageNoticeClear_;
    Timer noteFullNoticeClear_;

    Timer connectTask_;
    Timer weakTask_;
    Timer talkDotTask_;
    Timer bannerTask_;
    Timer welcomeTakeTask_;
    std::optional<std::int64_t> takeAtWelcome_; ///< Recording at the WELCOME, and not said again since.
    Timer heldTask_;
    Timer holdTask_;
    Timer noticeTask_;
    Timer sessionTask_;
    Timer serverTask_;
    Timer dropTask_;
    TaskScope tasks_;
};

} // namespace zv
