// The inline error box: an error icon and a sentence on the theme's error tint.
#pragma once

#include <QWidget>

namespace kasro {

class IconGlyph;
class KitText;

class ErrorBox : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBox(const QString& message, QWidget* parent = nullptr);
    // English; shown translated.
    void setMessage(const QString& message);
    QString message() const;
    KitText* textLabel() const { return m_text; }
    // The border: a fixed soft red on light themes, a deep one on dark themes.
    static QColor borderColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconGlyph* m_icon;
    KitText* m_text;
};

}  // namespace kasro
