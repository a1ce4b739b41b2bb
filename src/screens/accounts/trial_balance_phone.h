// The trial balance as painted lines, one widget whatever the number of accounts: the desktop table
// (code, account, debit, credit) and the phone's stacked entries (TrialBalancePhone). A tap on an
// account line runs onOpen with that line.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "core/json.h"

namespace kasro {

class _TrialLines : public QWidget {
    Q_OBJECT
public:
    using OnOpen = std::function<void(const Json& line)>;
    _TrialLines(Json data, OnOpen onOpen, QWidget* parent = nullptr);
    const Json& data() const { return m_data; }
    int lineCount() const { return int(m_lines.size()); }
    // The line under a point of the widget, -1 for none (head, totals, gaps).
    virtual int lineAt(QPoint point) const = 0;
    // Where line i is painted (for tests and taps).
    virtual QRect lineRect(int i) const = 0;
    // The figure of a debit or credit cell as shown.
    static QString figure(const Json& value, bool blankZero);

    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, 40}; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    const Json& line(int i) const { return *m_lines[size_t(i)]; }

    Json m_data;
    std::vector<const Json*> m_lines;
    OnOpen m_onOpen;
};

// The wide table, inside its card.
class _TrialTable : public _TrialLines {
    Q_OBJECT
public:
    using _TrialLines::_TrialLines;
    int heightForWidth(int width) const override;
    int lineAt(QPoint point) const override;
    QRect lineRect(int i) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TrialBalancePhone : public _TrialLines {
    Q_OBJECT
public:
    using _TrialLines::_TrialLines;
    int heightForWidth(int width) const override;
    int lineAt(QPoint point) const override;
    QRect lineRect(int i) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kasro
