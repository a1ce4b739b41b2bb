// The kit's compact drop-down list (rows per page, month and year): one look from the palette.
#pragma once

#include <QComboBox>

namespace kasro {

// Panel colour, line border, radius 8, 13 px semi-bold ink, `height` high, a chevron at the
// right; follows theme changes.
class KitCombo : public QComboBox {
    Q_OBJECT
public:
    explicit KitCombo(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    int m_height;
};

}  // namespace kasro
