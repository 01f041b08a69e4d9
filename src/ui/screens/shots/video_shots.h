#pragma once

/// The main window with video, a test card standing in for the producer's picture, and with the camera off.

#include "base/language/lang.h"

#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace zv::VideoShots {

struct Shot {
    QString name;
    QSize size;
    bool pro = false;      ///< the sound drawer is open
    bool after = false;    ///< the layout with detach and reattach, and the test card fitted
    bool detached = false; ///< the video is in a window of its own
};

[[nodiscard]] const std::vector<Shot>& shots();

[[nodiscard]] QWidget* view(const Shot& shot, ZVLang lang);
[[nodiscard]] QWidget* camOffView(bool recording, bool pro, ZVLang lang);
/// The separate video window while the producer's camera is off.
[[nodiscard]] QWidget* camOffWindow(ZVLang lang);

/// Under r131/LANG, as NAME.png.
int render(const QString& folder);
/// Under r135/LANG.
int renderCamOff(const QString& folder);

} // namespace zv::VideoShots
