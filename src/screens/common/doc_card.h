// One sale or quotation drawn as a card that reads like its printed receipt: shop, number, date and
// serving details, the lines, the totals, what was paid and is owed, and the closing line.
#pragma once

#include <QStringList>
#include <QWidget>

#include "app_state/halls.h"  // orderTypeLabel: the order line's label, translated by the card
#include "core/json.h"

namespace kasro {

class DocCard : public QWidget {
    Q_OBJECT
public:
    explicit DocCard(Json doc, QWidget* parent = nullptr);
    void setDoc(Json doc);
    const Json& doc() const { return m_doc; }

    // A line's serial or IMEI texts: the list's elements as text, trimmed, blank ones dropped.
    static QStringList _serials(const Json& line);
    // Every text the card shows, top to bottom (labels and values of a row one after the other).
    QStringList shownTexts() const;

private:
    void rebuild();

    Json m_doc;
    QWidget* m_body = nullptr;
};

}  // namespace kasro
