#pragma once

#include "session/audio/performer_audio.h"
#include "ui/kit/design/view.h"
#include "ui/screens/texts/l10n.h"

class QBoxLayout;

namespace zv {

/// A card of its own for the audio devices: input device and channels, output device and pair, buffer size and the
/// session's rate, with notes on the device set. Every pick goes straight to `PerformerAudio`. Main thread only.
class AudioSettingsView : public View {
public:
    static constexpr QSize size{640, 560};

    struct InPick {
        int first = 1;
        bool stereo = false;
        bool operator==(const InPick&) const = default;
    };

    using DeviceItems = std::pair<QString, std::vector<std::pair<std::optional<QString>, QString>>>;

    AudioSettingsView(PerformerAudio& audio, L10n strings, std::function<std::optional<int>()> sessionRate,
                      QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return size; }

    /// The input device pop-up's value and options; a none uid records from the output device.
    [[nodiscard]] static DeviceItems inputDeviceItems(const PerformerAudio& audio, const L10n& t);
    [[nodiscard]] static DeviceItems outputDeviceItems(const PerformerAudio& audio, const L10n& t);
    [[nodiscard]] static QString inputLabel(int first, bool stereo, const ZVAudioDevice& device, const L10n& t);
    [[nodiscard]] static QString rateText(std::optional<int> sampleRate, const L10n& t);

protected:
    void paint(QPainter& painter) override;

private:
    using DeviceID = std::optional<QString>;

    [[nodiscard]] bool unlocked() const;
    [[nodiscard]] QWidget* settingsCard(std::function<std::optional<int>()> sessionRate);
    /// A control with its name before it.
    [[nodiscard]] QBoxLayout* labelled(AK label, QWidget* control);
    [[nodiscard]] QWidget* inputDevicePopup();
    [[nodiscard]] QWidget* inputPopup();
    [[nodiscard]] QWidget* outputDevicePopup();
    [[nodiscard]] QWidget* outputPopup();
    [[nodiscard]] QWidget* bufferPopup();
    [[nodiscard]] QWidget* deviceBanner();
    [[nodiscard]] QWidget* lockedLine();
    [[nodiscard]] QWidget* applyNote();

    PerformerAudio& audio_;
    L10n t_;
};

} // namespace zv
