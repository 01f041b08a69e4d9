#pragma once

#include "services/camera/link/cam_link_camera.h"

namespace zv::standin {

/// Stands in for a phone's camera application, on this thread's event loop. Its camera is the time-coded test
/// pattern, whose size tells one phone from another.
class Phone {
public:
    struct Options {
        QString name = "Phone";
        int width = 640;
        int height = 360;
        bool loopback = true;
        /// Hand the same one to a later phone to play a restart.
        std::shared_ptr<CamSecureStore> store = std::make_shared<CamMemoryStore>();
    };

    explicit Phone(const Options& options);

    QStringList log;
    const std::shared_ptr<ZVVLocalVideo> picture = std::make_shared<ZVVLocalVideo>();
    const std::shared_ptr<CamClient> client;
    CamLinkCamera camera;
};

} // namespace zv::standin
