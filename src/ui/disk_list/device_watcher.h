// Word of block devices that arrived or left, for the disk page's refresh timers.
#pragma once

#include <QObject>

#include <memory>

namespace torvane::ui {

class DeviceWatcher : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void deviceArrived();
    void deviceRemoved();
};

// Listens to block devices through libudev, on the udev daemon's events and on the kernel's own
// (systems without udevd still see loop and partition changes there), from the Qt event loop of
// the calling thread. Without libudev, or when neither source can be opened, the watcher stays
// silent.
std::unique_ptr<DeviceWatcher> MakeUdevDeviceWatcher();

}  // namespace torvane::ui
