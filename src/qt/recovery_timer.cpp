#include "qt/recovery_timer.h"

#include <QSettings>

#include "app/frame.h"

namespace kes {

RecoveryTimer::RecoveryTimer() {
    // $XDG_CONFIG_HOME/Kestrine/kestrine.conf, group "recovery".
    QSettings settings(QStringLiteral("Kestrine"), QStringLiteral("kestrine"));
    const QString key = QStringLiteral("recovery/intervalSeconds");
    interval_ = recovery::IntervalFromSetting(settings.value(key).toString().toStdString(),
                                              settings.contains(key));
    recovery::ProcessIdentity self;
    if (recovery::CurrentProcess(self)) {
        store_ = std::make_unique<recovery::Store>(recovery::DefaultDirectory(), self);
    }
    clock_.start();
}

RecoveryTimer::~RecoveryTimer() {
    timer_.stop();
}

void RecoveryTimer::Attach(Frame& frame) {
    frame.UseRecovery(store_.get(), interval_);
    // A quarter of a second is fine enough for an interval of whole seconds and costs nothing
    // while no copy is due.
    QObject::connect(&timer_, &QTimer::timeout, &timer_,
                     [this, &frame] { frame.RecoveryTick(double(clock_.elapsed()) / 1000.0); });
    timer_.start(250);
}

}  // namespace kes
