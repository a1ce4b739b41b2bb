// The shop logo from the setting "logo" (a data URL or base64 picture) at a given size.
#pragma once

#include <QWidget>

namespace kasro {

class ShopLogo : public QWidget {
    Q_OBJECT
public:
    explicit ShopLogo(int size, QWidget* parent = nullptr);
    // The logo setting is not empty.
    static bool present();
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    int m_size;
    QImage m_picture;
};

}  // namespace kasro
