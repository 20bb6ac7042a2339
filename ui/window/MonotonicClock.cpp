/*
 * Supplies the default clock, a QElapsedTimer started on construction, so readings count from each
 * clock's own creation and are not comparable between two clocks.
 */
#include "ui/window/MonotonicClock.h"

#include <QElapsedTimer>

namespace pigmora {

namespace {
class SystemClock : public MonotonicClock {
public:
    SystemClock() { timer_.start(); }
    qint64 NowMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};
}  // namespace

MonotonicClock::~MonotonicClock() = default;

std::shared_ptr<MonotonicClock> MonotonicClock::System() {
    return std::make_shared<SystemClock>();
}

}  // namespace pigmora
