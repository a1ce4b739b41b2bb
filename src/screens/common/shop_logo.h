// The shop logo (a logo text: "data:image/...;base64,..." or plain Base64) at a given size; the brand
// mark with rounded corners when there is none, square when the text holds no picture.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QWidget>
#include <optional>

namespace kasro {

class ShopLogo : public QWidget {
    Q_OBJECT
public:
    // With no logo text the stored setting "logo" is drawn (and followed).
    explicit ShopLogo(int size, std::optional<QString> logo = std::nullopt, QWidget* parent = nullptr);
    // The logo setting is not empty.
    static bool present();
    // The bytes of a logo text: the part after the first "," (the whole text without one) as strict
    // Base64; none for an empty or unreadable text. The last text and its answer are kept.
    static std::optional<QByteArray> bytesOf(const QString& text);
    bool hasPicture() const { return !m_picture.isNull(); }
    QImage picture() const { return m_picture; }
    // The brand mark is shown (no logo, or one that is no picture).
    bool showsBrand() const { return m_picture.isNull() && !m_decoding; }
    bool brandRounded() const { return m_rounded; }
    // A new logo text and size: the picture on screen stays until the new one is decoded.
    void setLogo(int size, std::optional<QString> logo);
    // A picture is being decoded in the background.
    bool decoding() const { return m_decoding; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    QCoro::Task<> decode(QByteArray bytes, QString text, int generation);
    int m_size;
    std::optional<QString> m_logo;
    QImage m_picture;
    bool m_rounded = true;
    bool m_decoding = false;
    int m_generation = 0;  // a decode that finishes after a newer load is dropped
};

}  // namespace kasro
