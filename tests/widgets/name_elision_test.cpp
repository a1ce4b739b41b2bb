// Product names cut to their room: two sizes of one product still read differently, and a name
// with room enough is drawn whole. Every way the kit draws a name in a row is checked alike.
#include <QPainter>
#include <functional>

#include "kit_fixture.h"
#include "support/painted_text.h"
#include "widgets/kit_text.h"
#include "widgets/stock_kit.h"
#include "widgets/web_table.h"

namespace kasro {
namespace {

class NameElisionTest : public test::KitTest {};

// A widget that paints one name through the given painter into its whole rectangle.
struct NameRow : QWidget {
    std::function<void(QPainter&, const QRect&)> draw;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        draw(p, rect());
    }
};

const QString kSmall = QStringLiteral("Head & Shoulders Shampoo - 185ml");
const QString kLarge = QStringLiteral("Head & Shoulders Shampoo - 360ml");

TEST_F(NameElisionTest, VariantsCutToTheirRoomKeepTheirDistinguishingEnd) {
    struct Way {
        const char* name;
        std::function<QStringList(const QString& name, int width)> shows;
    };
    const auto painted = [](std::function<void(QPainter&, const QRect&, const QString&)> paint) {
        return [paint](const QString& name, int width) {
            NameRow row;
            row.resize(width, 44);
            row.draw = [&](QPainter& p, const QRect& r) { paint(p, r, name); };
            return test::paintedTexts(&row);
        };
    };
    const std::vector<Way> ways{
        {"one-line text",
         [](const QString& name, int width) {
             // As the desktop bill line and the Add stock rows set their names: one line, cut in the middle.
             KitText text(name, TextStyle{14, 600});
             text.setTranslated(false);
             text.setFit(KitText::Fit::Elide);
             text.setElideMode(Qt::ElideMiddle);
             return text.linesFor(width);
         }},
        {"painted table cell", painted([](QPainter& p, const QRect& r, const QString& name) {
             paintTextLine(p, r, name, TextStyle{13.5, 600}, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
         })},
        {"painted list row",
         painted([](QPainter& p, const QRect& r, const QString& name) { TwoLine::paint(p, r, {.title = name}); })},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Too narrow for the whole name: each variant keeps its size in view, so the two differ.
        for (const int width : {120, 150, 190}) {
            SCOPED_TRACE(width);
            const QString small = way.shows(kSmall, width).join(QLatin1Char(' '));
            const QString large = way.shows(kLarge, width).join(QLatin1Char(' '));
            EXPECT_TRUE(small.endsWith(QStringLiteral("185ml"))) << small.toStdString();
            EXPECT_TRUE(large.endsWith(QStringLiteral("360ml"))) << large.toStdString();
            EXPECT_NE(small, large);
            EXPECT_TRUE(small.startsWith(QStringLiteral("Head"))) << small.toStdString();
        }
        // With room the name shows whole, without an ellipsis.
        const QString whole = way.shows(kSmall, 600).join(QLatin1Char(' '));
        EXPECT_EQ(whole, kSmall);
    }
}

}  // namespace
}  // namespace kasro
