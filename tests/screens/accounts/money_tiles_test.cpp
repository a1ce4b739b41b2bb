// The money forms' tiles offscreen: the grid's columns and widths, what an account tile reads and
// when it refuses a tap, the icons of money accounts, and the choice tiles' look as it changes.
#include "screens/accounts/money_tiles.h"

#include <QVariantAnimation>

#include "accounts_forms_fixture.h"
#include "core/theme.h"

namespace kasro::test {
namespace {

// A plain block of a fixed height standing in for a tile.
QWidget* block(int height) {
    auto* w = new QWidget;
    // A fixed height lets heightForWidth be checked as a plain sum of tile heights and gaps.
    w->setFixedHeight(height);
    return w;
}

// Columns are 8 pixels apart. At 600 each column is (600-8)/2 = 296 and the second starts at 304.
// At 601 the halving floors 593 to 296, so the last pixel is unused. Below 480 a single full-width
// column stacks tiles 58 apart, giving 50+8+50 = 108.
TEST_F(AccountsFormsTest, TheGridHasTwoColumnsFrom480AndAnOddLastTileStaysInTheFirst) {
    struct Case {
        int width;
        int tiles;
        QList<QRect> places;
        int height;
    };
    const QList<Case> cases = {
        {600, 2, {{0, 0, 296, 50}, {304, 0, 296, 50}}, 50},
        {480, 2, {{0, 0, 236, 50}, {244, 0, 236, 50}}, 50},
        {479, 2, {{0, 0, 479, 50}, {0, 58, 479, 50}}, 108},
        {470, 1, {{0, 0, 470, 50}}, 50},
        {601, 3, {{0, 0, 296, 50}, {304, 0, 296, 50}, {0, 58, 296, 50}}, 108},
        {600, 0, {}, 0},
    };
    for (const Case& c : cases) {
        // Each case builds fresh tiles and a fresh host, so no geometry carries over from the
        // previous width.
        QList<QWidget*> tiles;
        for (int i = 0; i < c.tiles; ++i) tiles << block(50);
        QWidget host;
        MoneyTileGrid* grid = tileGrid(tiles);
        grid->setParent(&host);
        // The height of 10 is never checked; the test asks heightForWidth instead of reading the
        // grid's own height.
        grid->resize(c.width, 10);
        host.show();
        // Two event rounds let the layout place the tiles before their geometry is read.
        pump(2);
        EXPECT_EQ(grid->heightForWidth(c.width), c.height) << c.width;
        for (int i = 0; i < c.tiles; ++i) EXPECT_EQ(tiles[i]->geometry(), c.places[i]) << c.width << " tile " << i;
    }
    // A negative width still yields one column, never zero.
    EXPECT_EQ(MoneyTileGrid::columnsFor(-1), 1);
}

TEST_F(AccountsFormsTest, AnAccountTileReadsWhatIsLeftAndRefusesATapWhenShort) {
    signInAs(kOwner);
    struct Case {
        double balance;
        double amount;
        bool outgoing;
        bool tappable;
        QString trailing;
    };
    // Outgoing amounts subtract from the balance and incoming ones add: 100 less 60.5 reads Rs
    // 39.50, and -20 plus 10 reads Rs -10. Going short by 0.01 refuses the tap, while 100.003
    // against 100 is still accepted and reads Rs 0. An amount of 0 leaves no trailing text.
    const QList<Case> cases = {
        {640, 640, true, true, "Left after: Rs 0"},
        {640, 640.01, true, false, "Not enough"},
        {100, 100.003, true, true, "Left after: Rs 0"},
        {100, 60.5, true, true, "Left after: Rs 39.50"},
        {100, 5000000, false, true, "After: Rs 5,000,100"},
        {-20, 10, false, true, "After: Rs -10"},
        {640, 0, true, true, ""},
    };
    for (const Case& c : cases) {
        // Stays empty unless the tile's callback fires, which tells a refused tap from an accepted
        // one.
        std::optional<qint64> picked;
        const Json accounts =
            Json::array({Json{{"id", 7}, {"name", "Cash in Hand"}, {"code", "1001"}, {"balance", c.balance}}});
        QWidget host;
        auto* tiles = new AccountTiles(
            accounts, std::nullopt, [&](qint64 id) { picked = id; }, c.amount, c.outgoing, &host);
        tiles->resize(500, 80);
        host.show();
        pump(2);
        _Tile* t = tiles->tile(7);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->objectName(), "acct-7");
        // A hidden trailing label counts as empty text, so the zero-amount case can expect an
        // empty string.
        EXPECT_EQ(t->trailing()->isVisibleTo(t) ? t->trailing()->text() : QString(), c.trailing) << c.amount;
        EXPECT_EQ(t->tappable(), c.tappable) << c.amount;
        // Refused tiles stay on screen but are drawn at 0.6 opacity.
        EXPECT_DOUBLE_EQ(t->shownOpacity(), c.tappable ? 1.0 : 0.6) << c.amount;
        tapOn(t);
        EXPECT_EQ(picked.has_value(), c.tappable) << c.amount;
        if (picked) EXPECT_EQ(*picked, 7);
    }
}

TEST_F(AccountsFormsTest, ASelectedShortTileKeepsTheSelectedLookDimmedAndTheIconFollowsTheMoneyKind) {
    signInAs(kOwner);
    const Json accounts = Json::array({
        Json{{"id", 1}, {"name", "Cash in Hand"}, {"code", "1001"}, {"balance", 50}},
        Json{{"id", 2}, {"name", "Bank and Wallets"}, {"code", "1002"}, {"balance", 900}},
        Json{{"id", 3}, {"name", "Drawer"}, {"code", "1010"}, {"money_kind", "cash"}, {"balance", 0}},
        Json{{"id", 4}, {"name", "Odd"}, {"code", "1001"}, {"money_kind", "wallet"}, {"balance", 0}},
    });
    QWidget host;
    // Account 1 is preselected, and 100 going out exceeds its balance of 50, so it is both
    // selected and short.
    auto* tiles = new AccountTiles(accounts, 1, {}, 100, true, &host);
    tiles->resize(600, 200);
    host.show();
    pump(2);
    _Tile* cash = tiles->tile(1);
    EXPECT_TRUE(cash->selected());
    EXPECT_FALSE(cash->tappable());
    EXPECT_DOUBLE_EQ(cash->shownOpacity(), 0.6);
    // Selection still tints the card 8% toward teal and draws a teal border while dimmed.
    // Unselected tile 2 keeps the plain panel and line colours.
    EXPECT_EQ(cash->cardColor(), blend(AppColors::teal700(), AppColors::panel(), 0.08));
    EXPECT_EQ(cash->borderColor(), AppColors::teal700());
    EXPECT_EQ(tiles->tile(2)->cardColor(), AppColors::panel());
    EXPECT_EQ(tiles->tile(2)->borderColor(), AppColors::line());

    struct Icon {
        qint64 id;
        QString icon;
    };
    // An explicit money_kind wins over the code. Account 4 has code 1001 but kind wallet and gets
    // the bank icon, while account 3 with kind cash gets payments.
    for (const Icon& c :
         {Icon{1, "payments"}, Icon{2, "account_balance"}, Icon{3, "payments"}, Icon{4, "account_balance"}})
        EXPECT_EQ(tiles->tile(c.id)->icon(), c.icon) << c.id;
    // An empty money_kind falls back to the code. With neither field present, the bank icon is the
    // default.
    EXPECT_EQ(moneyIcon(Json{{"code", "1001"}, {"money_kind", ""}}), "payments");
    EXPECT_EQ(moneyIcon(Json::object()), "account_balance");
}

TEST_F(AccountsFormsTest, AChoiceTileReportsEveryTapAndFadesToItsNewLook) {
    signInAs(kOwner);
    QStringList taps;
    QString chosen = "a";
    const QList<MoneyChoice> choices = {{"a", "savings", "Owner takes it", "For the owner's own use (drawings)"},
                                        {"b", "handshake", "Lent to someone", "To get back later (shows on Loans)"}};
    QWidget host;
    // Declared before construction because the callback captures it by reference and calls set on
    // it; taps only arrive after the pointer is assigned.
    ChoiceTiles* tiles = nullptr;
    tiles = new ChoiceTiles(
        choices, chosen,
        [&](const QString& key) {
            taps << key;
            tiles->set(choices, key);
        },
        {}, &host);
    tiles->resize(600, 200);
    host.show();
    pump(5);
    ASSERT_TRUE(tiles->tile("a") && tiles->tile("b"));
    EXPECT_EQ(tiles->tile("b")->objectName(), "choice-b");
    EXPECT_TRUE(textsIn(tiles->tile("b")).contains("Lent to someone"));
    // Tapping the tile that is already chosen still reports, so both taps are recorded.
    tapOn(tiles->tile("a"));
    tapOn(tiles->tile("b"));
    EXPECT_EQ(taps, (QStringList{"a", "b"}));
    _Tile* b = tiles->tile("b");
    EXPECT_TRUE(b->selected());
    // The new look fades in over 200 ms; at its end the tile wears the selected colours.
    ASSERT_EQ(b->fade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(b->fade()->duration(), 200);
    // Mid-fade the border has not reached teal; jumping the animation to its end reveals the final
    // look.
    EXPECT_NE(b->borderColor(), AppColors::teal700());
    b->fade()->setCurrentTime(200);
    EXPECT_EQ(b->borderColor(), AppColors::teal700());
    EXPECT_DOUBLE_EQ(b->borderWidth(), 1.6);
    // The deselected tile fades as well, back to the plain panel colour.
    tiles->tile("a")->fade()->setCurrentTime(200);
    EXPECT_EQ(tiles->tile("a")->cardColor(), AppColors::panel());
}

}  // namespace
}  // namespace kasro::test
