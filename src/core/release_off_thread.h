// Letting go of large answers without holding up the UI thread.
#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <memory>

namespace kasro {

// Deletes on a pool thread: tens of thousands of records take a frame or more to free. While the
// application closes the pool is going away, so the caller's thread frees it.
template <class T>
void releaseOffThread(const T* held) {
    QThreadPool* pool = QCoreApplication::closingDown() ? nullptr : QThreadPool::globalInstance();
    if (pool)
        pool->start([held] { delete held; });
    else
        delete held;
}

// A shared value whose last holder frees it that way.
template <class T, class... Args>
std::shared_ptr<T> makeReleasedOffThread(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), &releaseOffThread<T>);
}

}  // namespace kasro
