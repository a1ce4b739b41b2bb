// Children at their own size in a row that wraps onto further rows (chips, tiles).
#pragma once

#include <QEvent>
#include <QList>
#include <QWidget>
#include <algorithm>

namespace kasro {

// Children keep their size hint; a row that would overflow the width wraps; each row's children
// are centred on the row's height. `gap` is the space between children in both directions.
class FlowRow : public QWidget {
public:
    explicit FlowRow(int gap, QWidget* parent = nullptr) : QWidget(parent), m_gap(gap) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* child) {
        child->setParent(this);
        m_items << child;
        if (isVisible()) child->show();
        updateGeometry();
    }
    // Deletes every child placed with add().
    void clear() {
        qDeleteAll(m_items);
        m_items.clear();
        updateGeometry();
    }
    const QList<QWidget*>& items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget* c : m_items) w += c->sizeHint().width() + m_gap;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    // A child that changed its size (a new text) asks for a new layout.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            place(width(), true);
            updateGeometry();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override {
        place(width(), true);
        if (minimumHeight() != heightForWidth(width())) updateGeometry();
    }

private:
    int place(int width, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        QList<QWidget*> row;
        auto flush = [&] {
            for (QWidget* c : row) {
                const QSize s = c->sizeHint();
                if (apply) c->setGeometry(c->x(), y + (rowH - s.height()) / 2, s.width(), s.height());
            }
            row.clear();
        };
        for (QWidget* c : m_items) {
            const QSize s = c->sizeHint();
            if (x > 0 && x + s.width() > width) {
                flush();
                y += rowH + m_gap;
                x = rowH = 0;
            }
            if (apply) c->move(x, c->y());
            row << c;
            x += s.width() + m_gap;
            rowH = std::max(rowH, s.height());
        }
        flush();
        return y + rowH;
    }
    QList<QWidget*> m_items;
    int m_gap;
};

}  // namespace kasro
