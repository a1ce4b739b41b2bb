// The painted line rows of the document card: what they draw, where, and the pictures they load.
#include "screens/common/doc_lines.h"

#include <QScopeGuard>
#include <QScreen>
#include <map>

#include "support/painted_text.h"
#include "widgets/fonts.h"
#include "widgets/item_icons_fixture.h"
#include "widgets/tone.h"

namespace kasro {
namespace {

using test::FakeAnswer;

class DocLinesTest : public test::PictureTest {};

QList<Json> linesOf(const char* json) {
    QList<Json> out;
    for (const Json& line : Json::parse(json)) out << line;
    return out;
}

// The texts drawn by a paint of `area` only.
QStringList paintedIn(QWidget* widget, const QRect& area) {
    test::detail::TextDevice device(widget->size());
    widget->render(&device, QPoint(), QRegion(area), QWidget::DrawChildren);
    return device.texts();
}

TEST_F(DocLinesTest, TheRowsPaintTheirTextsAndALongNameWraps) {
    const char* doc = R"([
        {"name":"Phone","name_ur":"فون","qty":2,"price":30,"note":"gift wrap","serials":[" 3512 ",""],
         "warranty_until":"2026-01-31","batch_no":"B9","expiry":"2027-03-01"},
        {"name":"Extra strong green tea with cardamom and honey from the northern hills","qty":1,"price":5}])";
    test::KitWindow w(320, 900);
    auto* sale = new DocLines(linesOf(doc), false, QStringLiteral("Rs"));
    auto* quote = new DocLines(linesOf(doc), true, QStringLiteral("Rs"));
    w.add(sale);
    w.add(quote);
    w.column->addStretch(1);
    QApplication::processEvents();
    const QStringList painted = test::paintedTexts(sale);
    for (const char* text : {"Phone", "فون", "2 x Rs 30", "gift wrap", "IMEI or serial: 3512",
                             "Warranty until 31 Jan 2026", "Batch B9, Exp 01 Mar 2027", "Rs 60", "Rs 5"})
        EXPECT_TRUE(painted.contains(QString::fromUtf8(text))) << text << " in " << painted.join(" | ").toStdString();
    EXPECT_EQ(sale->shownTexts().size(), 11);
    // The long name takes several lines that read as the name, and its row grows with them.
    const QString name = sale->shownTexts()[8];
    const auto first =
        std::find_if(painted.cbegin(), painted.cend(), [](const QString& s) { return s.startsWith("Extra"); }) -
        painted.cbegin();
    ASSERT_LT(first, painted.size());
    QStringList wrapped;
    for (qsizetype i = first; i < painted.size() && wrapped.join(QLatin1Char(' ')).size() < name.size(); ++i)
        wrapped << painted[i];
    EXPECT_GT(wrapped.size(), 1);
    EXPECT_EQ(wrapped.join(QLatin1Char(' ')), name);
    EXPECT_GT(sale->heightForWidth(300), sale->heightForWidth(3000));
    EXPECT_EQ(sale->rowRect(1).bottom() + 1, sale->height());
    // A quotation's line shows no batch.
    EXPECT_FALSE(test::paintedTexts(quote).contains("Batch B9, Exp 01 Mar 2027"));
    EXPECT_TRUE(test::paintedTexts(quote).contains("gift wrap"));
}

TEST_F(DocLinesTest, APaintOfSomeRowsDrawsEveryRowItTouchesAndNoOther) {
    Json lines = Json::array();
    for (int i = 1; i <= 40; ++i)
        lines.push_back(Json{{"name", toStd(QStringLiteral("Item %1").arg(i))}, {"qty", 1}, {"price", i}});
    test::KitWindow w(480, 700);
    auto* rows = new DocLines(QList<Json>(lines.begin(), lines.end()), false, QStringLiteral("Rs"));
    w.add(rows);
    rows->resize(440, rows->heightForWidth(440));
    // From the middle of the 21st row to the middle of the 23rd.
    const QRect area(0, rows->rowRect(20).center().y(), 440,
                     rows->rowRect(22).center().y() - rows->rowRect(20).center().y());
    const QStringList drawn = paintedIn(rows, area);
    for (const char* name : {"Item 21", "Item 22", "Item 23"}) EXPECT_TRUE(drawn.contains(name)) << name;
    for (const char* name : {"Item 20", "Item 24", "Item 1", "Item 40"}) EXPECT_FALSE(drawn.contains(name)) << name;
    // A paint reaching exactly to a row's first pixel draws that row too.
    const QStringList edge = paintedIn(rows, QRect(0, rows->rowRect(5).top() - 4, 440, 5));
    EXPECT_TRUE(edge.contains("Item 5"));
    EXPECT_TRUE(edge.contains("Item 6"));
}

// Rows keep what they measured (fonts, widths, wrapped lines); a new text scale must measure them all
// again, the rows that share their texts too.
TEST_F(DocLinesTest, AfterTheTextScaleChangesTheRowsMeasureAsRowsMadeAtIt) {
    const char* doc = R"([
        {"name":"Green tea with cardamom from the hills","name_ur":"چائے","qty":2,"price":30,
         "note":"gift wrap\nsecond line","batch_no":"B9","expiry":"2027-03-01"},
        {"name":"Green tea with cardamom from the hills","qty":2,"price":30,"batch_no":"B9","expiry":"2027-03-01"},
        {"name":"Tea","qty":1,"price":5}])";
    const auto restore = qScopeGuard([] { setTextScale(1.0); });
    setTextScale(1.0);
    DocLines before(linesOf(doc), false, QStringLiteral("Rs"));
    const QSize hintAtOne = before.sizeHint();
    std::map<int, int> heightsAtOne;
    for (const int width : {180, 300, 420, 900}) heightsAtOne[width] = before.heightForWidth(width);
    before.resize(300, before.heightForWidth(300));
    test::paintedTexts(&before);

    setTextScale(1.3);
    DocLines fresh(linesOf(doc), false, QStringLiteral("Rs"));
    EXPECT_EQ(before.sizeHint(), fresh.sizeHint());
    EXPECT_GT(fresh.sizeHint().width(), hintAtOne.width());
    for (const auto& [width, atOne] : heightsAtOne) {
        SCOPED_TRACE(width);
        EXPECT_EQ(before.heightForWidth(width), fresh.heightForWidth(width));
        EXPECT_GT(fresh.heightForWidth(width), atOne);
    }
    before.resize(300, before.heightForWidth(300));
    fresh.resize(300, fresh.heightForWidth(300));
    for (const int row : {0, 1, 2}) EXPECT_EQ(before.rowRect(row), fresh.rowRect(row)) << row;
    EXPECT_EQ(test::paintedTexts(&before), test::paintedTexts(&fresh));
}

// Counts the paints a widget gets.
struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(DocLinesTest, ARowRepaintsWithTheProductsPhotoOnceLoaded) {
    // The photo's answer waits for the test: the row is first seen without it.
    auto hold = std::make_shared<test::AnswerHold>();
    const auto release = qScopeGuard([&] { hold->release(); });
    const QColor photo(200, 60, 40);
    service.setHandler([hold, photo](const test::FakeRequest& r) {
        // Only the product's photo: a quotation's line also carries a uid of its own.
        if (r.path.find("/tea") == std::string::npos) return FakeAnswer::json(Json{{"detail", "none"}}, 404);
        return FakeAnswer::raw(200, test::pngOf(80, 60, photo).toStdString(), "image/png").heldBy(hold);
    });
    test::KitWindow w(480, 300);
    auto* rows = new DocLines(
        linesOf(R"([{"uid":"q-line-1","medicine_uid":"tea","name":"Green Tea","image_v":2,"qty":1,"price":5}])"), true,
        QStringLiteral("Rs"));
    w.add(rows);
    Paints paints;
    rows->installEventFilter(&paints);
    // The top middle of the picture tile, above the initials: as the window last painted it (which
    // asks for no paint), and as a fresh paint draws it.
    const auto onScreen = [&] {
        const QPoint at = rows->mapTo(w.window, QPoint(17, rows->rowRect(0).top() + 8));
        return w.window->screen()->grabWindow(w.window->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    const auto tile = [&] { return rows->grab().toImage().pixelColor(17, rows->rowRect(0).top() + 8); };
    ASSERT_TRUE(test::waitUntil([&] { return hold->waiting() == 1; }));
    test::settle();
    EXPECT_EQ(onScreen(), toneBg(Tone::ok));
    EXPECT_EQ(tile(), toneBg(Tone::ok));
    // The loaded photo asks for a paint by itself: the window shows it without anything else painting.
    const int before = paints.count;
    hold->release();
    ASSERT_TRUE(test::waitUntil([&] { return onScreen() == photo; }));
    EXPECT_GT(paints.count, before);
    EXPECT_TRUE(PhotoStore::cached(itemPhotoUrl(QStringLiteral("m"), QStringLiteral("tea"), 2)).has_value());
    EXPECT_EQ(tile(), photo);
}

}  // namespace
}  // namespace kasro
