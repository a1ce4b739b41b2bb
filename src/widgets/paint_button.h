// A button painted whole by a function; hover repaints. The kit's segments and the bill lines'
// small buttons are drawn this way.
#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <functional>

#include "widgets/look.h"

namespace kasro {

class PaintButton : public QAbstractButton {
public:
    using Paint = std::function<void(QPainter&, const QAbstractButton*)>;
    PaintButton(QSize size, Paint paint, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_size(size), m_paint(std::move(paint)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        onThemeChanged(this, [this] { update(); });
    }
    void setSizeHintOf(QSize size) {
        m_size = size;
        updateGeometry();
    }
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) update();
        return QAbstractButton::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, this);
    }

private:
    QSize m_size;
    Paint m_paint;
};

}  // namespace kasro
