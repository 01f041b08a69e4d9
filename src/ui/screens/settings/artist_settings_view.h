#pragma once

#include "session/audio/performer_audio.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"
#include "ui/kit/account/account_strings.h"
#include "ui/kit/design/view.h"
#include "ui/kit/settings/devices_card.h"
#include "ui/kit/settings/settings_shell.h"
#include "ui/kit/settings/settings_status.h"
#include "ui/kit/settings/shortcuts_model.h"
#include "ui/kit/settings/updates_state.h"
#include "ui/screens/settings/artist_settings_state.h"
#include "ui/screens/texts/l10n.h"

namespace zv {

/// The content of the performer's settings window: eight tabs over the session, the audio devices, the preferences
/// and the one `ArtistSettingsState`. Built once; every control follows its model and writes straight into it, except
/// the devices card, whose choices wait in a draft until Apply. Main thread only.
class ArtistSettingsView : public View {
public:
    static constexpr QSize size{660, 700};
    static constexpr QSize windowSize = size;

    struct Inputs {
        /// Read whenever a page needs it, so that a new session's model takes over.
        std::function<SessionModel&()> model;
        PerformerAudio& audio;
        PerformerPrefs& prefs;
        ArtistSettingsState& state;
        /// With the producer's name, and in the language in force.
        std::function<L10n()> strings;
        std::function<std::optional<int>()> sessionRate = [] { return std::optional<int>(); };
        bool drawsTitleBar = false;
        /// Builds the account tab's page for a hub in place of the standard one, as pictures may.
        std::function<QWidget*(ZVAccountHub& hub)> accountPage = {};
        QString privacyHost = {};
    };

    explicit ArtistSettingsView(Inputs inputs, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return size; }

    [[nodiscard]] static QString title(ArtistSettingsTab tab, const L10n& t);
    [[nodiscard]] static std::vector<ZVSettingsTabItem> tabs(const L10n& t);
    [[nodiscard]] static const ZVAccountStrings& accountStrings(const L10n& t);

    // ---- Storage
    [[nodiscard]] static double effectiveLimitGB(BlackBoxLimit limit, std::optional<std::int64_t> diskTotal);
    [[nodiscard]] static QString limitTitle(BlackBoxLimit limit, const L10n& t, double autoGB);
    [[nodiscard]] static QString sizeText(std::int64_t bytes, const L10n& t, bool bold = false);
    [[nodiscard]] static QStringList folderWarnings(const RecordingFolderStatus& status,
                                                    const std::optional<RecordingFolderError>& error, const L10n& t);
    [[nodiscard]] static QString pendingText(int count, const L10n& t);
    /// The used and the limit parts of the storage line, in their places in the sentence: pieces and values alternate.
    [[nodiscard]] static QStringList usesPieces(std::int64_t usedBytes, double limitGB, const L10n& t);
    [[nodiscard]] static double storageFraction(double usedGB, double limitGB);

    // ---- Sound
    using Field = PerformerAudio::Field;
    [[nodiscard]] static QString latencyText(const ZVDevicesLatency& latency, const L10n& t);
    [[nodiscard]] static QString devicesHint(const PerformerAudio& audio, const L10n& t);
    [[nodiscard]] static ZVSettingsStatus::Kind applyStatus(const PerformerAudio& audio,
                                                            const std::vector<Field>& fields,
                                                            const ZVSettingsStatus::Kind& fallback, const L10n& t);
    [[nodiscard]] static std::optional<ZVSettingsStatus::Kind>
    factStatus(const PerformerAudio& audio, const ZVAudioNow& now, const std::vector<Field>& fields, const L10n& t);
    [[nodiscard]] static ZVSettingsStatus::Kind micStatus(const PerformerAudio& audio, const L10n& t);
    [[nodiscard]] static ZVSettingsStatus::Kind phonesStatus(const PerformerAudio& audio, const L10n& t);
    struct NowText {
        QString text;
        bool running = false;
        bool operator==(const NowText&) const = default;
    };
    [[nodiscard]] static NowText nowText(const PerformerAudio& audio, bool numbers, const L10n& t);
    [[nodiscard]] static ZVSettingsDevicesCard::Pop devicePop(const PerformerAudio& audio,
                                                              const std::optional<QString>& uid,
                                                              const AudioDevices& list, const QString& none,
                                                              const std::optional<QString>& saved, const L10n& t);
    [[nodiscard]] static ZVSettingsDevicesCard::Pop talkDevicePop(const PerformerAudio& audio,
                                                                  const std::optional<QString>& uid, const L10n& t);
    [[nodiscard]] static std::optional<QString> savedName(const PerformerAudio& audio,
                                                          const std::optional<QString>& uid);

    struct InPick {
        int first = 1;
        bool stereo = false;
        bool operator==(const InPick&) const = default;
    };
    struct TalkMicChoice {
        QString value;
        std::vector<std::pair<int, QString>> opts;
        bool operator==(const TalkMicChoice&) const = default;
    };
    [[nodiscard]] static std::optional<TalkMicChoice> talkMicChoice(const PerformerAudio& audio, const L10n& t);
    /// What the talkback microphone picker reads: the choice's value, else the channel in use, or a dash when
    /// there is no input channel at all.
    [[nodiscard]] static QString talkMicValue(const PerformerAudio& audio, const L10n& t);
    [[nodiscard]] static QString gainText(double db, const L10n& t);
    static constexpr double trimLow = -12;
    static constexpr double trimHigh = 12;
    [[nodiscard]] static double trimClamp(double db) { return std::clamp(db, trimLow, trimHigh); }
    /// The talkback level: the separate device's, or the recording input's after the talkback gain.
    [[nodiscard]] static std::optional<ZVStereoReading> talkReading(const PerformerAudio& audio,
                                                                    ArtistSettingsState& state, bool staticRendering);

    // ---- Camera and about
    [[nodiscard]] static ZVUpdatesStrings updatesStrings(const L10n& t);
    [[nodiscard]] static QString appName();

    /// The shortcuts tab's inputs.
    [[nodiscard]] static ZVShortcutsStrings shortcutsStrings(const L10n& t);
    [[nodiscard]] static std::vector<ZVShortcutGroupModel> shortcutGroups(const ZVShortcutTable& table,
                                                                          const QString& search, const L10n& t);
    [[nodiscard]] static std::optional<ZVShortcutConflict>
    shortcutConflict(const std::optional<ArtistShortcutConflict>& conflict, const ZVShortcutTable& table,
                     const L10n& t);
    [[nodiscard]] static SK titleKey(ArtistShortcut action);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] std::vector<QWidget*> page(ArtistSettingsTab tab);
    [[nodiscard]] std::vector<QWidget*> general();
    [[nodiscard]] std::vector<QWidget*> mix();
    [[nodiscard]] std::vector<QWidget*> storage();
    [[nodiscard]] std::vector<QWidget*> sound();
    [[nodiscard]] QWidget* devicesSection();
    [[nodiscard]] QWidget* channelsCard();
    // The channels card's rows, and what several of them follow.
    [[nodiscard]] bool inputIsStereo() const;
    [[nodiscard]] bool monitorsInput() const;
    [[nodiscard]] bool listensOnSpeakers() const;
    [[nodiscard]] QWidget* listenRow();
    [[nodiscard]] QWidget* outputRow();
    [[nodiscard]] QWidget* outputPopup();
    [[nodiscard]] QWidget* testButton();
    [[nodiscard]] QWidget* testRefusal();
    [[nodiscard]] QWidget* recordRow();
    [[nodiscard]] QWidget* inputPopup();
    [[nodiscard]] QWidget* inputMeter();
    [[nodiscard]] QWidget* monitorRow();
    [[nodiscard]] QWidget* speakerHint();
    [[nodiscard]] QWidget* talkMicRow();
    [[nodiscard]] QWidget* talkMicMissing();
    [[nodiscard]] QWidget* talkbackCard();
    [[nodiscard]] std::vector<QWidget*> camera();
    [[nodiscard]] std::vector<QWidget*> about();
    [[nodiscard]] std::vector<QWidget*> shortcuts();
    [[nodiscard]] std::vector<QWidget*> account();

    [[nodiscard]] QWidget* folderBlock();
    [[nodiscard]] QWidget* mark(Field field);
    [[nodiscard]] bool recording() const;
    [[nodiscard]] bool staticRendering() const { return environment().zvStaticRendering; }

    [[nodiscard]] L10n t() const { return inputs_.strings(); }
    [[nodiscard]] SessionModel& model() const { return inputs_.model(); }
    [[nodiscard]] LiveText text(SK key) const;
    [[nodiscard]] LiveText text(AK key) const;

    Inputs inputs_;
    PerformerAudio& audio_;
    PerformerPrefs& prefs_;
    ArtistSettingsState& st_;
};

} // namespace zv
