// Recovery copies in the running editor: the store in the user's state folder, the interval from
// the settings file, and a timer that asks the frame now and then whether a copy is due. Made
// before the main window and dropped after it, so the window's last act (deleting this
// editor's copies at a normal exit) still finds the store.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

#include "recovery/recovery.h"

namespace kes {

class Frame;

class RecoveryTimer {
  public:
    RecoveryTimer();
    ~RecoveryTimer();
    RecoveryTimer(const RecoveryTimer&) = delete;
    RecoveryTimer& operator=(const RecoveryTimer&) = delete;

    // Hands the store and the interval to frame and starts asking it.
    void Attach(Frame& frame);
    int intervalSeconds() const { return interval_; }

  private:
    std::unique_ptr<recovery::Store> store_;
    int interval_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace kes
