#include "base/audio/audio_resolved.h"

namespace zv {
namespace {

QString bothChannels(const ChannelPair& channels) {
    return QString("%1,%2").arg(channels[0]).arg(channels[1]);
}

} // namespace

std::optional<ZVAudioDevice> ZVAudioResolved::inputDevice() const {
    if (inDevice) return inDevice;
    return device && device->inputs() > 0 ? device : std::nullopt;
}

QStringList ZVAudioResolved::engineArgs(const EngineKeys& keys) const {
    if (!device) return {};
    QStringList args{keys.device, device->uid};
    if (keys.inDeviceKey && inDevice) args << *keys.inDeviceKey << inDevice->uid;
    if (keys.inputKey) args << *keys.inputKey << (inCh[1] < 1 ? QString::number(inCh[0]) : bothChannels(inCh));
    if (keys.outputKey) args << *keys.outputKey << bothChannels(outCh);
    if (bufferFrames) args << keys.bufferKey << QString::number(*bufferFrames);
    if (keys.talkDeviceKey && talkUID) {
        args << *keys.talkDeviceKey << *talkUID;
        if (keys.talkChKey) args << *keys.talkChKey << QString::number(talkCh);
    }
    return args;
}

} // namespace zv
