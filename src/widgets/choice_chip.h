// The one choice chip of the app: a rounded chip showing its label as given (callers translate),
// filled when checked; with a glyph, the icon leads the label.
#pragma once

#include <QAbstractButton>

#include "widgets/fonts.h"

namespace kasro {

class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& label, QWidget* parent = nullptr);
    // The leading icon; empty for none.
    void setGlyph(const Icon& glyph);
    const Icon& glyph() const { return m_glyph; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Icon m_glyph;
};

}  // namespace kasro
