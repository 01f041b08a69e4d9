#include "services/room/path_watch.h"

#include <utility>

namespace zv {

ZVRoomPathWatch::ZVRoomPathWatch(std::function<void()> onReturn)
    : monitor_([this, onReturn](const os::NetworkPath& path) {
          const bool wasUsable = std::exchange(usable_, path.usable);
          if (path.usable && !wasUsable) onReturn();
      }),
      wake_([sender = mailbox_.sender(), onReturn](os::DesktopEvent event) {
          if (event == os::DesktopEvent::didWake) sender.post(onReturn);
      }) {}

} // namespace zv
