#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace kasro {

// The one source of "now" and "today"; tests fix it to a moment.
class Clock {
public:
    static QDateTime now();  // local time
    static QDate today() { return now().date(); }
    static qint64 nowMs() { return now().toMSecsSinceEpoch(); }
    static void setFixed(const QDateTime& moment);
    static void reset();
};

}  // namespace kasro
