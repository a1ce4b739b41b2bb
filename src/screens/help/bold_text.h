// BoldText: a paragraph whose "**" pairs are drawn bold (the manual's on-screen names). The text is
// shown as given, never translated; colours are read when painting.
#pragma once

#include <QTextDocument>
#include <QWidget>

#include "widgets/kit_text.h"

namespace kasro {

class BoldText : public QWidget {
    Q_OBJECT
public:
    explicit BoldText(const QString& text = {}, TextStyle style = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // What is drawn, without the marks.
    QString plainText() const;
    // The pieces drawn bold, in order.
    QStringList boldShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild() const;
    QString m_text;
    TextStyle m_style;
    mutable QTextDocument m_doc;
    mutable bool m_built = false;
};

}  // namespace kasro
