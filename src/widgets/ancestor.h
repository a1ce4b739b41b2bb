// The one way a widget finds a host above it (toast and sheet host, shell navigation, row number).
#pragma once

#include <QObject>
#include <QWidget>

namespace kasro {

// The nearest object of type T among `from` and its parents, or null. The walk crosses window
// borders (a dialog's parent chain leads back into its window), so a sheet finds its screen's hosts.
template <class T>
T* findAncestor(const QObject* from) {
    for (QObject* o = const_cast<QObject*>(from); o; o = o->parent()) {
        if (auto* hit = qobject_cast<T*>(o)) return hit;
    }
    return nullptr;
}

}  // namespace kasro
