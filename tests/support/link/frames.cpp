#include "support/link/frames.h"

#include "engine/wire/audio_frames.h"
#include "support/basics/build_paths.h"

#include <fstream>
#include <numeric>
#include <stdexcept>

namespace zv::test {

Bytes frameOf(FrameType type, std::size_t payloadBytes, std::uint32_t seq) {
    Bytes frame(kFrameHeaderBytes + payloadBytes, static_cast<std::uint8_t>(seq));
    beginFrame(frame, type, seq, payloadBytes);
    return frame;
}

Bytes takeFrame(std::uint64_t tag, std::uint32_t frames) {
    std::vector<float> samples(2 * frames);
    std::iota(samples.begin(), samples.end(), static_cast<float>(2 * tag));
    Bytes frame(kMaxAudioFrameBytes);
    frame.resize(
        zv_enc_audio(frame, FrameType::take, 0, {.index = tag, .frames = frames, .pcm = asBytes(std::span(samples))}));
    return frame;
}

std::vector<std::uint32_t> drainSeqs(zv_buf& buffer) {
    std::vector<std::uint32_t> seqs;
    zv_frame frame;
    for (std::size_t length = 0; zv_parse(buffer.unread(), frame, length) == 1; zv_buf_consume(buffer, length)) {
        seqs.push_back(frame.seq);
    }
    return seqs;
}

Bytes protocolVector(const std::string& name) {
    std::ifstream file(sourcePath("docs/protocol-vectors.txt"));
    for (std::string key, hex; file >> key >> hex;) {
        if (key != name) continue;
        Bytes value;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            value.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        }
        return value;
    }
    throw std::out_of_range("no protocol vector " + name);
}

} // namespace zv::test
