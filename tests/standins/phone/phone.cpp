#include "standins/phone/phone.h"

namespace zv::standin {
namespace {

constexpr double kConnectSeconds = 30;
constexpr int kFps = 15;

} // namespace

Phone::Phone(const Options& options)
    : client(std::make_shared<CamClient>(CamPairBook(options.store), options.name, kConnectSeconds, systemClock(),
                                         [this](const QString& line) { log << line; })),
      camera(
          client, picture, {.loopback = options.loopback},
          [options](ZVVLocalVideo& video) { video.startSynthetic(options.width, options.height, kFps); },
          [this](const QString& line) { log << line; }) {}

} // namespace zv::standin
