// The line rows of a document card, painted by one widget: a long sale has hundreds of lines, and a
// widget for each picture and text made its page miss its first frame by far. Each row: the item's
// picture, its name, Urdu name (right to left), quantity and rate, note, serials, warranty and, for a
// sale, batch; its amount at the right. Rows are laid out once per width; a paint draws only the rows
// it exposes.
#pragma once

#include <QFont>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/json.h"
#include "widgets/kit_text.h"

namespace kasro {

class PosPictures;

class DocLines : public QWidget {
    Q_OBJECT
public:
    DocLines(const QList<Json>& lines, bool quote, const QString& currency, QWidget* parent = nullptr);
    ~DocLines() override;

    // Every text the rows show, row by row, top to bottom (the amount after the row's texts).
    QStringList shownTexts() const;
    int rowCount() const { return int(m_rows.size()); }
    // Where row i sits at the widget's current width (for tests and for painting).
    QRect rowRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A row: 6 above and below, the 34 px picture, 8 to the texts, 8 to the amount; 2 between texts.
    static constexpr int kPad = 6;
    static constexpr int kIcon = 34;
    static constexpr int kGap = 8;
    static constexpr int kTextGap = 2;
    static constexpr int kTextLeft = kIcon + kGap;

    struct Text {
        QString text;
        TextStyle style;
        bool italic = false;
        bool rightToLeft = false;  // starts at the column's right edge
        bool centred = false;      // set in the middle of its box, as the kit's text does by default
        int face = 0;              // its font among m_faces
        mutable double natural = -1;
    };
    // One font the rows use, made once per text scale: a font made afresh for every measure cost
    // more than the measure itself.
    struct Face {
        TextStyle style;
        bool italic = false;
        QFont font;
        double height = 0;
        double ascent = 0;
        // Widths measured in this font: a long sale repeats its rates, amounts and batches.
        QHash<QString, double> widths;
    };
    struct Row {
        Json picture;  // what the picture tile reads
        QList<Text> texts;
        Text amount;
    };
    // Where each row and each of its texts sits at one width.
    struct Placed {
        int width = -1;
        double scale = 0;
        int height = 0;
        QList<int> tops;          // row tops
        QList<int> amountWidths;  // the amount's box
        QList<QList<int>> boxes;  // each text's box height, top to bottom
        QList<QList<QStringList>> lines;
    };

    void addFace(Text& t);
    // The fonts at the current text scale; a new scale measures every text again.
    const std::vector<Face>& faces() const;
    double naturalOf(const Text& t) const;
    QStringList linesOf(const Text& t, int width) const;
    Placed layoutAt(int width) const;
    const Placed& placed(int width) const;

    QList<Row> m_rows;
    mutable std::vector<Face> m_faces;
    mutable double m_facesScale = 0;
    mutable Placed m_placed;
    // The size at the natural width, kept apart from the placing at the real width: the layout asks
    // for both in turns.
    mutable QSize m_hint;
    mutable double m_hintScale = 0;
    std::unique_ptr<PosPictures> m_pictures;
};

}  // namespace kasro
