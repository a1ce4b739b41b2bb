/*
 * A mutex guards an optional fixed moment: after setFixed, now() returns that moment until reset
 * brings back the real local time.
 */
#include "core/clock.h"

#include <QMutex>

namespace kasro {

namespace {
QMutex g_lock;
std::optional<QDateTime> g_fixed;
}  // namespace

QDateTime Clock::now() {
    QMutexLocker locker(&g_lock);
    return g_fixed ? *g_fixed : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& moment) {
    QMutexLocker locker(&g_lock);
    g_fixed = moment;
}

void Clock::reset() {
    QMutexLocker locker(&g_lock);
    g_fixed.reset();
}

}  // namespace kasro
