// The day grid: day-key arithmetic shared by the range choices (DayGrid) and the custom range
// panel (DayGridPanel) with its painted, hit-tested day cells.
#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;

namespace kasro {

class KitButton;
class KitText;

struct DayTap {
    std::optional<QString> anchor;
    QString from;
    QString to;
};

class DayGrid {
public:
    DayGrid() = delete;
    static const QStringList& monthNames();    // "Jan" .. "Dec", never translated
    static const QStringList& weekdayNames();  // "Mon" .. "Sun"
    static QString keyOf(int year, int month, int day);
    static QString keyOfDate(const QDate& date);
    // The date of a key; days and months past their end roll over into the next ones.
    static QDate dateOf(const QString& key);
    static int daysIn(int year, int month);
    static QString weekdayOf(int year, int month, int day);
    static QList<int> years(int year);
    static QList<int> monthsOf(int year, const QDate& today);
    static DayTap tap(const std::optional<QString>& anchor, const QString& key);
    static std::pair<QString, QString> wholeMonth(int year, int month, const QString& todayKey);
    static QString label(const QString& from, const QString& to);
    // Cell layout for an available width: 16, 11 or 7 columns; each floor((W - (c-1)*4) / c) wide.
    static int columnsFor(double width);
    static int cellWidthFor(double width);
};

class DayGridPanel;

// The painted day cells of one month.
class DayCells : public QWidget {
    Q_OBJECT
public:
    explicit DayCells(DayGridPanel* panel);
    int columns() const { return DayGrid::columnsFor(width() > 0 ? width() : 360); }
    int cellWidth() const { return DayGrid::cellWidthFor(width() > 0 ? width() : 360); }
    QRect cellRect(int day) const;
    // The day under a point, 0 for none.
    int dayAt(const QPoint& point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DayGridPanel* m_panel;
};

class DayGridPanel : public QWidget {
    Q_OBJECT
public:
    using OnPick = std::function<void(const QString& from, const QString& to, const std::optional<QString>& anchor,
                                      const QString& view)>;
    DayGridPanel(QString from, QString to, std::optional<QString> anchor, std::optional<QString> view, OnPick onPick,
                 QWidget* parent = nullptr);

    // The owner's new values after a pick; the month shown stays.
    void setRange(const QString& from, const QString& to, const std::optional<QString>& anchor);

    int year() const { return m_y; }
    int month() const { return m_m; }
    QDate today() const { return m_today; }
    QString from() const { return m_from; }
    QString to() const { return m_to; }
    std::optional<QString> anchor() const { return m_anchor; }
    // The month shown as "yyyy-MM".
    QString _viewKey() const;

    void _pickDay(int day);
    void _wholeMonth();
    void chooseMonth(int month);
    void chooseYear(int year);

    QComboBox* monthBox() const { return m_monthBox; }
    QComboBox* yearBox() const { return m_yearBox; }
    KitButton* wholeMonthButton() const { return m_whole; }
    DayCells* cells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    QString m_from;
    QString m_to;
    std::optional<QString> m_anchor;
    OnPick m_onPick;
    QDate m_today;
    int m_y;
    int m_m;
    QComboBox* m_monthBox;
    QComboBox* m_yearBox;
    KitButton* m_whole;
    KitText* m_hint;
    DayCells* m_cells;
};

}  // namespace kasro
