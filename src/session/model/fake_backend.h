#pragma once

#include "base/notes/blob_line.h"
#include "runtime/clock.h"
#include "session/model/vocabulary/session_backend.h"

#include <map>
#include <vector>

namespace zv {

/// A session without engine, network or producer: the placeholder while none runs, the offline demo, and
/// the script behind screenshots and the layout check. Each operation reports before it returns. Main thread.
class FakeBackend final : public SessionBackend, public ZVBlobLineChannel {
public:
    /// A take in the simulated blackbox.
    struct BoxTake {
        std::int64_t bytes = 0;
        bool confirmed = false;

        bool operator==(const BoxTake&) const = default;
    };

    struct Written {
        ParamValue value;
        Party by;

        bool operator==(const Written&) const = default;
    };

    static constexpr const char* sampleName = "Тарвин";
    static constexpr const char* samplePerformer = "Велса";
    [[nodiscard]] static Lyrics sampleLyrics();
    /// Two tabs of a song, in Russian unless `ru` is false.
    [[nodiscard]] static Notebook sampleNotebook(NoteTabID shown, bool ru = true);
    /// Three tabs, the first of them formatted, with the producer typing in it.
    [[nodiscard]] static Notebook t13Notebook(bool ru, const QString& lyricsName);
    [[nodiscard]] static MeterFrame sampleFrame(double micDB, double talkDB, bool muted, bool over);

    FakeBackend(QString producerName, std::optional<QString> performer, bool isLinked, Clock& clock = systemClock());

    /// Whether this computer has a camera, for the camera button of a demonstration; without it, one is assumed.
    std::function<bool()> camerasFound;

    void attach(Sink sink) override;
    void send(const PerformerCommand& command) override;
    [[nodiscard]] std::optional<MeterFrame> meters() override;
    [[nodiscard]] bool hasVideo() const override { return true; }
    [[nodiscard]] bool hasCamera() const override { return !camerasFound || camerasFound(); }
    [[nodiscard]] bool canClearConfirmed() const override { return true; }
    void linkVerdict(std::optional<ZVLinkGrade> grade) override { verdicts.push_back(grade); }
    bool sendBlobLine(const QString& line) override;

    // What the producer and the engine would do.
    void producerJoin();
    void producerLeave();
    void startRecording();
    void stopRecording();
    void producerSet(const QString& key, const ParamValue& value) { write(key, value, Party::producer); }
    void showProject(bool shown);
    void giveLyrics(const std::optional<Lyrics>& lyrics);
    void giveNotes(const Notebook& notes);
    void talk(bool on);
    void weakLink(bool weak) { inject(SessionEvents::Link{weak ? LinkQuality::weak : LinkQuality::good}); }
    void netServices(bool on) { inject(SessionEvents::NetServices{on}); }
    void linkUp(bool up);
    void troubles(const Troubles& present) { inject(SessionEvents::Troubles{present}); }
    void fillBox(std::vector<BoxTake> takes);
    void confirmBox(int index);
    void setFormat(const SessionFormat& announced);
    void receiveBlobLine(const QString& line);
    void inject(const SessionEvent& event);

    // Switches.
    std::optional<QString> performerName;
    std::optional<MeterFrame> meterFrame; ///< a fixed reading
    bool demo = false;                    ///< without a fixed reading, the meters move
    bool blobBusy = false;                ///< refuses every line of the side channel
    std::function<void(const PerformerCommand&)> onSend;

    // The simulated session.
    bool linked;
    bool producerIn = false;
    bool recording = false;
    std::int64_t take = 0;
    std::int64_t takesToday = 0;
    SessionFormat format{.sampleRate = 48000, .bpm = 96};
    std::map<QString, Written> mirror; ///< the last write of each parameter
    std::vector<BoxTake> box;
    Notebook notebook;

    // What it has been given, in order.
    std::vector<PerformerCommand> commands;
    std::vector<std::optional<ZVLinkGrade>> verdicts;
    QStringList blobSent;

private:
    void carryOut(const PerformerCommand& command);
    void write(const QString& key, const ParamValue& value, Party by);
    void createTabs(const QString& packet);
    void clearConfirmed();
    void reportStorage();
    [[nodiscard]] bool isMuted() const;
    [[nodiscard]] MeterFrame demoFrame() const;

    QString producerName_;
    Clock& clock_;
    Sink sink_;
    bool talking_ = false;
};

} // namespace zv
