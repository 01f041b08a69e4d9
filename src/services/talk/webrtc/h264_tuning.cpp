// The software H.264 encoder that WebRTC builds in creates its OpenH264 encoder through `WelsCreateSVCEncoder` and
// fills every setting it cares about, leaving the rest at OpenH264's defaults. One of those defaults costs the
// camera's thread for nothing: scene-change detection, which compares each picture with the one before, block by
// block (about 3 % of the encoder's instructions at 720p). In real-time coding of a camera at WebRTC's settings
// nothing uses what it finds, so a picture is coded to the same bytes with it off, cuts included. The link wraps
// that one function (see this module's build file) so that the encoder WebRTC gets is OpenH264's own, started with
// the detection off; size, frame rate, bit rate, profile, slices and rate control stay as WebRTC sets them.

#include "services/talk/webrtc/h264_tuning.h"

#include <array>
#include <cstddef>
#include <wels/codec_api.h>

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming): the names
// that the linker's wrapping gives.
extern "C" int __real_WelsCreateSVCEncoder(ISVCEncoder** encoder);
extern "C" void __real_WelsDestroySVCEncoder(ISVCEncoder* encoder);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)

namespace zv {
namespace {

/// OpenH264's encoder, its settings tuned on their way in.
class TunedEncoder final : public ISVCEncoder {
public:
    explicit TunedEncoder(ISVCEncoder* inner) : inner_(inner) {}
    TunedEncoder(const TunedEncoder&) = delete;
    TunedEncoder& operator=(const TunedEncoder&) = delete;
    ~TunedEncoder() override { __real_WelsDestroySVCEncoder(inner_); }

    int Initialize(const SEncParamBase* settings) override { return inner_->Initialize(settings); }
    int InitializeExt(const SEncParamExt* settings) override {
        // In place: the caller's settings may be of another version's length, and only their shared part is known.
        // They are the caller's own, made for this call (WebRTC's are on its stack), not a constant.
        if (settings != nullptr) tuneH264Encoder(*const_cast<SEncParamExt*>(settings)); // NOLINT
        return inner_->InitializeExt(settings);
    }
    int GetDefaultParams(SEncParamExt* settings) override { return inner_->GetDefaultParams(settings); }
    int Uninitialize() override { return inner_->Uninitialize(); }
    int EncodeFrame(const SSourcePicture* picture, SFrameBSInfo* coded) override {
        return inner_->EncodeFrame(picture, coded);
    }
    int EncodeParameterSets(SFrameBSInfo* coded) override { return inner_->EncodeParameterSets(coded); }
    int ForceIntraFrame(bool idr, int layer) override { return inner_->ForceIntraFrame(idr, layer); }
    int SetOption(ENCODER_OPTION option, void* value) override {
        if (option == ENCODER_OPTION_SVC_ENCODE_PARAM_EXT && value != nullptr) {
            tuneH264Encoder(*static_cast<SEncParamExt*>(value));
        }
        return inner_->SetOption(option, value);
    }
    int GetOption(ENCODER_OPTION option, void* value) override { return inner_->GetOption(option, value); }

private:
    ISVCEncoder* inner_;
};

/// Whether the encoder linked keeps its pre-processing switches where these headers say. WebRTC's archive brings an
/// OpenH264 older than the headers, whose settings end sooner but share everything up to those switches; an encoder
/// whose defaults do not show them there is left alone.
bool switchesWhereHeadersSay(ISVCEncoder& encoder) {
    // Room for a longer layout than the headers', which GetDefaultParams would fill whole.
    struct alignas(SEncParamExt) Room {
        std::array<std::byte, 4 * sizeof(SEncParamExt)> bytes{};
    } room;
    auto* defaults = reinterpret_cast<SEncParamExt*>(room.bytes.data()); // NOLINT
    if (encoder.GetDefaultParams(defaults) != 0) return false;
    return !defaults->bEnableDenoise && defaults->bEnableBackgroundDetection && defaults->bEnableAdaptiveQuant &&
           defaults->bEnableFrameCroppingFlag && defaults->bEnableSceneChangeDetect;
}

} // namespace

void tuneH264Encoder(SEncParamExt& settings) {
    settings.bEnableSceneChangeDetect = false;
}

} // namespace zv

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" int __wrap_WelsCreateSVCEncoder(ISVCEncoder** encoder) {
    const int result = __real_WelsCreateSVCEncoder(encoder);
    if (result != 0 || encoder == nullptr || *encoder == nullptr) return result;
    static const bool tunable = zv::switchesWhereHeadersSay(**encoder);
    if (!tunable) return result;
    *encoder = new zv::TunedEncoder(*encoder); // NOLINT(cppcoreguidelines-owning-memory): OpenH264's own ownership
    return result;
}

extern "C" void __wrap_WelsDestroySVCEncoder(ISVCEncoder* encoder) {
    if (auto* tuned = dynamic_cast<zv::TunedEncoder*>(encoder)) {
        delete tuned; // NOLINT(cppcoreguidelines-owning-memory)
        return;
    }
    __real_WelsDestroySVCEncoder(encoder);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
