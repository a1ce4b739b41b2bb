// Chart controls of the kit: a bar chart of one amount per day (SalesChart) and a list of labelled
// horizontal bars (BarList). Both are painted; the callers hand them finished figures.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "widgets/kit_text.h"

namespace kasro {

class SalesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAxis = 36;      // the value axis band at the left
    static constexpr double kLabels = 20;    // the day labels band at the bottom
    static constexpr double kHeadline = 22;  // the headline above the chart

    SalesChart(QStringList labels, QList<double> values, double height, QString currency, ColorFn barColor = {},
               ColorFn highlightColor = {}, QWidget* parent = nullptr);
    // New figures; the picked bar stays picked.
    void setData(QStringList labels, QList<double> values);

    std::optional<int> picked() const { return m_picked; }
    // The headline as shown (translated hint, or the picked day and amount).
    QString headline() const;

    // The top of the scale: 1, 2, 2.5, 5 or 10 times a power of ten, at or above x.
    static double _nice(double x);
    // The bar under x on a chart area `width` wide (nothing without values or room).
    void _pick(double x, double width);
    // The axis values for a scale top, base line first.
    static QStringList axisTexts(double top);
    // The bar indexes that get a day label.
    static QList<int> labelIndexes(int bars, int labels);
    // Bar i of n on an area of the given size: centred in its slot, 0.62 of it, 2 to 26 wide.
    static QRectF barRect(int i, int n, double width, double chartHeight, double value, double top);
    // The chart area inside the widget.
    QRectF chartArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_labels;
    QList<double> m_values;
    double m_height;
    QString m_currency;
    ColorFn m_bar;
    ColorFn m_highlight;
    std::optional<int> m_picked;
    // Sideways drags pick; up-and-down drags are left alone.
    std::optional<QPointF> m_pressAt;
    int m_dragAxis = 0;  // 0 undecided, 1 sideways, 2 up and down
};

struct BarItem {
    QString label{};  // shown as it is
    double value = 0;
    QString note{};  // translated
};

class BarList : public QWidget {
    Q_OBJECT
public:
    BarList(QList<BarItem> items, QString prefix, ColorFn color = {}, QWidget* parent = nullptr);
    void setItems(QList<BarItem> items);
    const QList<BarItem>& items() const { return m_items; }
    // How full bar i is, 0 to 1.
    double fraction(int i) const;
    // The amount text of item i: the prefix, a blank and the number.
    QString amountText(int i) const;
    int itemHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<BarItem> m_items;
    QString m_prefix;
    ColorFn m_color;
};

}  // namespace kasro
