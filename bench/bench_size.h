// The size of the shop a bench makes. KASRO_BENCH_SMALL=1 makes every shop tiny (tens of rows): the
// test lane runs each bench once that way to prove it still runs, not to measure it. Tiny shops live
// in a folder of their own under the temporary folder, so the full-size shops kept between runs stay.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>
#include <algorithm>

namespace kasro::bench {

inline bool smallShops() {
    static const bool small = qEnvironmentVariableIntValue("KASRO_BENCH_SMALL") == 1;
    return small;
}

// `full` rows, or in a tiny shop a few tens: smaller counts stay smaller, so the shop keeps its shape
// (fewer selling products than products, fewer customers than sales).
inline int sized(int full) { return smallShops() ? std::min(full, 10 + full / 5000) : full; }

namespace detail {
inline bool useSmallShopFolder() {
    if (!smallShops()) return false;
    const QString folder = QDir::tempPath() + QStringLiteral("/kasro-bench-small");
    QDir().mkpath(folder);
    qputenv("TMPDIR", folder.toLocal8Bit());
    return true;
}
}  // namespace detail
// Set before any shop's path is made: every bench includes this header ahead of its own globals.
inline const bool kSmallShopFolder = detail::useSmallShopFolder();

}  // namespace kasro::bench
