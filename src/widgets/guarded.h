// A part of a screen built behind a guard: a build that throws leaves a notice in its place.
#pragma once

#include <QWidget>
#include <functional>

namespace kasro {

// Builds a part of a screen; when the build throws, the part is the "could not be shown" view
// instead and the failure goes to the debug log, so the rest of the window stays usable.
QWidget* buildGuarded(const std::function<QWidget*()>& build);

// The view that stands in for a part that failed to build.
class FailedPart : public QWidget {
    Q_OBJECT
public:
    explicit FailedPart(QWidget* parent = nullptr);
};

}  // namespace kasro
