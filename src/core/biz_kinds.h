// Kinds of business and the features each one switches on.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kasro {

// Kind code -> label (English; screens translate it), in picker order.
const std::vector<std::pair<QString, QString>>& bizKinds();
// Feature name -> the kinds that have it.
const std::vector<std::pair<QString, QStringList>>& kindFeatures();

// True when the kind is empty (not set), the feature is unknown, or the kind has the feature.
bool kindHasFeature(const QString& kind, const QString& feature);
// "Not set: show everything" for the empty code, the label of a known kind, else the code itself.
QString bizKindLabel(const QString& kind);

}  // namespace kasro
