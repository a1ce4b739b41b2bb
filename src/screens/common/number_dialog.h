// The number dialog and the reading of a typed amount or quantity, shared by the bill and the
// payment sheet.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace kasro {

// The number dialog: the typed number, or none when cancelled or unreadable.
QCoro::Task<std::optional<double>> numberDialog(QWidget* context, QString title, QString hint, double value);
// Reads a typed amount or quantity: digits with at most one "."; none otherwise.
std::optional<double> readNumber(const QString& text);

}  // namespace kasro
