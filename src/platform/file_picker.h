// Picking a picture file from the user's disk.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace kasro {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The path of the chosen picture, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickPicture(QWidget* parent, QString title) = 0;
};

}  // namespace kasro
