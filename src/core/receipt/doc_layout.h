// The layout engine of receipts and order slips: blocks measured in points, stacked in a column and
// painted on any paged device (PDF writer or printer).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace kasro {

// A page format in PDF points (72 to the inch). A roll has no height of its own: its page is as long
// as what is printed on it.
struct PageFormat {
    double width = 0;
    double height = 0;  // 0: a roll
    double margin = 0;  // each side

    bool roll() const { return height <= 0; }
    bool narrow() const { return width < 300; }
    // The page layout to ask a device for; a roll takes the given height.
    QPageLayout pageLayout(double rollHeight) const;
    // The format a device's page layout reports.
    static PageFormat of(const QPageLayout& layout);

    static PageFormat roll57();
    static PageFormat roll80();
    static PageFormat a4();

    bool operator==(const PageFormat&) const = default;
};

// The document font: a family with Helvetica's metrics, as on the printed ledger, unhinted so that
// widths measured at 72 dpi hold on every device.
QFont docFont(double points, bool bold = false, bool italic = false);

// One thing placed inside a block, in points from the block's top left.
struct Placed {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;  // text: the line's box; line: from top left to top right; rect: a frame
    QString text;
    QFont font;
    QColor color = Qt::black;
    double thickness = 0;  // lines and frames
    double dash = 0;       // dash and gap length of a dashed line; 0 for solid
    bool filled = false;   // rect: filled instead of framed
    QImage image;
};

struct DocBlock {
    double height = 0;
    std::vector<Placed> items;
};

// Builds blocks for one column width; every text is broken into lines that fit where it is placed.
class DocColumn {
public:
    explicit DocColumn(double width) : m_width(width) {}

    double width() const { return m_width; }
    const std::vector<DocBlock>& blocks() const { return m_blocks; }
    double height() const;

    // The lines of the text that fit the width, breaking between words and inside a word too long.
    static QStringList wrap(const QString& text, const QFont& font, double width);
    static double textWidth(const QString& text, const QFont& font);
    static double lineHeight(const QFont& font);

    void gap(double points);
    // A wrapped text across the column; indent moves it right.
    void text(const QString& text, const QFont& font, Qt::Alignment align = Qt::AlignLeft, QColor color = Qt::black,
              double above = 0, double below = 0);
    // A label on the left taking the free width and a value at the right edge.
    void row(const QString& label, const QFont& labelFont, const QString& value, const QFont& valueFont,
             double pad = 1.5, double gapBetween = 6);
    // A band of the given height with a line across its middle.
    void rule(double band, double thickness, QColor color, double dash = 0, double above = 0, double below = 0);
    void image(const QImage& image, double maxHeight, double below);
    // A square of black modules, centred.
    void matrix(const std::vector<std::vector<bool>>& modules, double size, double above);
    // Two columns aligned at the top: texts stacked in a fixed left column and in the rest.
    struct Piece {
        QString text;
        QFont font;
        QString prefix;  // kept on the first line only
    };
    void columns(double leftWidth, const std::vector<Piece>& left, const std::vector<Piece>& right);
    // A framed box holding a wrapped text.
    void box(const QString& text, const QFont& font, double inset, double above, double border);

private:
    double placeLines(DocBlock& block, const QString& text, const QFont& font, double x, double y, double width,
                      Qt::Alignment align, QColor color) const;
    double m_width;
    std::vector<DocBlock> m_blocks;
};

// How a column goes on pages: a narrow page is one page as long as its content with margins 8 and 10;
// a wide page has margins of 48 and the column, `wideColumn` wide, centred; a column taller than the
// page continues on the next page between blocks.
struct DocPages {
    static constexpr double kNarrowSide = 8;
    static constexpr double kNarrowTop = 10;
    static constexpr double kWideMargin = 48;
    static constexpr double kWideColumn = 320;

    static double columnWidth(const PageFormat& format);
    // Where each block goes: page index and top-left in page points.
    struct Spot {
        int page = 0;
        QPointF topLeft;
    };
    static std::vector<Spot> place(const DocColumn& column, const PageFormat& format);
    // Sets the device's page to fit (a narrow page as long as its content), then paints every block.
    static bool paint(QPagedPaintDevice& device, const DocColumn& column, const PageFormat& format);
};

// Makes the column for a format: called once to measure and again by the device's own format.
using ColumnBuilder = std::function<DocColumn(const PageFormat& format)>;

// A print document whose draw follows the device's page layout (the paper picked in a print dialog).
struct PrintDocument;
// In a PDF the title and author go in its information and its XMP metadata.
PrintDocument docPrintDocument(const QString& name, const QString& title, const QString& author,
                               const PageFormat& first, ColumnBuilder build);

}  // namespace kasro
