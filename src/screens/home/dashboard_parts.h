// The home page's small rules and layout pieces, shared by its phone and desktop layouts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "core/json.h"

class QGridLayout;

namespace kasro {

class KitButton;
class KitText;

namespace dash {

// The rights that shape the page, read afresh on every build.
struct Flags {
    bool reports = false;    // period block; today's card shows an amount
    bool costs = false;      // profit, stock value, worth of expired stock
    bool stock = false;      // the alert box and the stock section
    bool salesList = false;  // recent sales
    static Flags now();
};

// "1 bill", "{n} bills" (0 and every other count), translated.
QString billCount(qint64 n);
// "1 customer", "{n} customers", translated.
QString customerCount(qint64 n);
// The first word of a name split at single blanks.
QString firstWord(const QString& name);
// Figure cards per row: 3 from 640 wide, else 2.
int cardsPerRow(int width);
// Quick actions per row: all of them from 640 wide, else 2.
int actionsPerRow(int width, int count);
// The chart's day labels: short dates, except the desktop's 7 days (the day of the month).
QStringList chartLabels(const Json& series, qint64 days, bool desktop);
QList<double> chartValues(const Json& series);
// The days the stock figures count expiring batches within: the answer's, else the shop's setting.
qint64 alertDays(const Json& inventory);

}  // namespace dash

// Children in rows of equal width, 8 apart, as many a row as perRow says for the grid's width; a
// short last row keeps the same widths.
class _Grid : public QWidget {
    Q_OBJECT
public:
    _Grid(QList<QWidget*> children, std::function<int(int width)> perRow, QWidget* parent = nullptr);
    int perRow() const { return m_perRow; }
    const QList<QWidget*>& items() const { return m_items; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int perRow);
    QList<QWidget*> m_items;
    std::function<int(int)> m_perRowOf;
    QGridLayout* m_grid;
    int m_perRow = 0;
};

// A desktop section's heading: the title (bold, ink) and an optional text button after it.
class _DeskSection : public QWidget {
    Q_OBJECT
public:
    explicit _DeskSection(const QString& title, KitButton* trailing = nullptr, QWidget* parent = nullptr);
    KitText* titleLabel() const { return m_title; }
    KitButton* trailing() const { return m_trailing; }

private:
    KitText* m_title;
    KitButton* m_trailing;
};

}  // namespace kasro
