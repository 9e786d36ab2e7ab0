#include <libudev.h>

#include <QSocketNotifier>

#include <cstring>
#include <vector>

#include "ui/disk_list/device_watcher.h"

namespace torvane::ui {

namespace {

// One libudev monitor of block devices on one event source ("udev" or "kernel").
class BlockMonitor {
  public:
    BlockMonitor(udev* context, const char* source)
        : monitor_(udev_monitor_new_from_netlink(context, source)) {
        if (monitor_ == nullptr) {
            return;
        }
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr);
        if (udev_monitor_enable_receiving(monitor_) < 0) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
    }
    ~BlockMonitor() {
        if (monitor_ != nullptr) {
            udev_monitor_unref(monitor_);
        }
    }
    BlockMonitor(const BlockMonitor&) = delete;
    BlockMonitor& operator=(const BlockMonitor&) = delete;

    bool ok() const { return monitor_ != nullptr; }
    int fd() const { return udev_monitor_get_fd(monitor_); }
    udev_monitor* get() const { return monitor_; }

  private:
    udev_monitor* monitor_;
};

class UdevDeviceWatcher final : public DeviceWatcher {
  public:
    UdevDeviceWatcher() : context_(udev_new()) {
        if (context_ == nullptr) {
            return;
        }
        for (const char* source : {"udev", "kernel"}) {
            auto monitor = std::make_unique<BlockMonitor>(context_, source);
            if (!monitor->ok()) {
                continue;
            }
            auto* notifier = new QSocketNotifier(monitor->fd(), QSocketNotifier::Read, this);
            udev_monitor* raw = monitor->get();
            connect(notifier, &QSocketNotifier::activated, this, [this, raw] { Drain(raw); });
            monitors_.push_back(std::move(monitor));
        }
    }
    ~UdevDeviceWatcher() override {
        // The notifiers go before the monitors whose sockets they watch.
        qDeleteAll(findChildren<QSocketNotifier*>());
        monitors_.clear();
        if (context_ != nullptr) {
            udev_unref(context_);
        }
    }

  private:
    // Reads every event waiting on the monitor's socket (it is non-blocking).
    void Drain(udev_monitor* monitor) {
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            const char* subsystem = udev_device_get_subsystem(device);
            const char* action = udev_device_get_action(device);
            if (subsystem != nullptr && action != nullptr && std::strcmp(subsystem, "block") == 0) {
                Report(action);
            }
            udev_device_unref(device);
        }
    }

    void Report(const char* action) {
        // A loop device that is attached or detached, and a card reader whose medium changes,
        // only send "change": it may mean either.
        const bool change = std::strcmp(action, "change") == 0;
        if (change || std::strcmp(action, "add") == 0) {
            emit deviceArrived();
        }
        if (change || std::strcmp(action, "remove") == 0) {
            emit deviceRemoved();
        }
    }

    udev* context_;
    std::vector<std::unique_ptr<BlockMonitor>> monitors_;
};

}  // namespace

std::unique_ptr<DeviceWatcher> MakeUdevDeviceWatcher() {
    return std::make_unique<UdevDeviceWatcher>();
}

}  // namespace torvane::ui
