#pragma once

#include "services/talk/session/talk_session.h"
#include "services/video/link/video_link.h"
#include "standins/talk_peer/tone_driver.h"

#include <QStringList>

namespace zv::standin {

/// One side of a call, normally the producer's, made of the application's own talk session and video link.
/// It speaks a steady tone, listens, and keeps what it is told. It lives on the test's event loop.
///
///     standin::TalkPeer producer({.signaling = hostRoomSignaling, .roomSecret = secret});
///     producer.talk.start();
///     producer.showPicture();
///     ASSERT_TRUE(test::spinUntil([&] { return producer.hears(2500); }));
///     producer.talk.sendApp({{"who", {{"name", "Anna"}}}});
class TalkPeer {
public:
    struct Options {
        ZVTalkRole role = ZVTalkRole::producer;
        std::shared_ptr<ZVSessionSignaling> signaling; ///< Null for a hub client of its own.
        std::optional<QString> hub;
        std::optional<QByteArray> roomSecret; ///< Seals the signalling.
        bool relayOnly = false;
        double toneHertz = 1000; ///< A multiple of 100.
        float toneAmplitude = 0.3F;
    };

    explicit TalkPeer(const Options& options);

    /// Sends the test pattern with its time code, until `camera->stop()`.
    void showPicture(int width = 1280, int height = 720, int fps = 30) { camera->startSynthetic(width, height, fps); }

    [[nodiscard]] bool isConnected() const { return talk.stats().route != ZVTalkRoute::unknown; }
    /// Whether that tone is arriving now, at about that amplitude.
    [[nodiscard]] bool hears(double hertz, double amplitude = 0.3) const;
    /// How many lines of the log hold the text.
    [[nodiscard]] qsizetype logged(const QString& text) const { return log.filter(text).size(); }

    QStringList log;
    std::vector<Json> appMessages; ///< All that arrived, oldest first.
    std::function<void(const Json&)> onApp;

    const std::shared_ptr<ZVVLocalVideo> camera = std::make_shared<ZVVLocalVideo>();
    ZVTalkSession talk;
    ZVVideoLink video;
    ToneDriver voice;

private:
    [[nodiscard]] ZVTalkConfig configFor(const Options& options);
};

} // namespace zv::standin
