// KitText: the kit's painted text. It keeps the English text and shows it translated, with the
// kit's type scale, line limits, ellipsis, shrink-to-fit and tabular figures; colours are read at
// paint time, so a theme change recolours it at once.
#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "core/json_fwd.h"

namespace kasro {

// A colour looked up when painting (an AppColors getter, a tone's colour, a fixed colour).
using ColorFn = std::function<QColor()>;
ColorFn fixedColor(const QColor& color);

struct TextStyle {
    double px = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 0;  // times the size; 0 keeps the font's own
    ColorFn color{};        // ink when empty
};

class KitText : public QWidget {
    Q_OBJECT
public:
    enum class Fit {
        Wrap,    // as many lines as needed, up to maxLines, the last one cut with an ellipsis
        Elide,   // one line, cut with an ellipsis
        Shrink,  // one line, scaled down to the width it gets (never up)
        Clip,    // one line, never wrapped, cut off
    };

    explicit KitText(const QString& text = {}, TextStyle style = {}, QWidget* parent = nullptr);

    // The text as given; translated through kasro::tr unless setTranslated(false).
    void setText(const QString& text);
    void setText(const QString& text, const Json& args);
    QString text() const { return m_text; }
    // What is on screen before cutting: translated (when asked) and upper-cased (when asked).
    QString shownText() const { return m_shown; }

    void setTranslated(bool on);
    void setUpperCase(bool on);
    void setTabular(bool on);
    void setFit(Fit fit);
    void setMaxLines(int lines);  // Wrap only; 0 means no limit
    // Where a cut text loses letters: at the end (the default) or in the middle, for names whose
    // end tells them apart ("... - 185ml", "... - 360ml").
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    void setStyle(const TextStyle& style);
    const TextStyle& textStyle() const { return m_style; }
    void setColor(ColorFn color);
    QColor currentColor() const;
    QFont textFont() const;

    // The lines the text takes at the given width (for tests and for heightForWidth).
    QStringList linesFor(int width) const;
    // The scale a Shrink text is painted at within its current width (1 when it fits).
    double shrinkScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Measures of the shown text, kept until it or its style changes: a layout asks for the same
    // heights many times, and each answer lays the text out anew.
    struct PaintedLine;
    struct Measures {
        double scale = 0;  // the text scale they were taken at
        double natural = -1;
        double lineHeight = -1;
        std::array<std::pair<int, QStringList>, 3> lines{};  // width -> lines, the latest first
        int linesKept = 0;
        // Painted lines, shaped once: shaping is most of what painting a text costs.
        QHash<QString, std::shared_ptr<const PaintedLine>> painted;
    };
    mutable Measures m_measures;

    void refresh();
    double lineHeightPx() const;
    double naturalWidth() const;
    // Drops the measures above; every change of the shown text or of how it is set calls it.
    void forgetMeasures();
    // The measures, dropped first when the text scale changed since they were taken.
    Measures& measures() const;
    QStringList layoutLines(int width) const;

    QString m_text;
    std::shared_ptr<const Json> m_args;  // none without placeholders to fill
    QString m_shown;
    TextStyle m_style;
    bool m_translated = true;
    bool m_upper = false;
    bool m_tabular = false;
    Fit m_fit = Fit::Wrap;
    int m_maxLines = 0;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace kasro
