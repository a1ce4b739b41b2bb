// The kit's on/off switch: a painted track and knob in the palette's colours.
#pragma once

#include <QAbstractButton>

namespace kasro {

class KitSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit KitSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kasro
