// Holding bills, the held-bills sheet, the table sheet, the add-ons sheet and the line extras, on the
// real book of bills.
#include "screens/selling/bill_extras.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/detached_task.h"
#include "screens/selling/selling_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

using ExtrasTest = SellingTest;

// Two halls. Hall mixes plain table names with objects: the entry named H3 counts as a table and
// the one with an empty name does not, so Hall shows 6 tables.
const char* kRooms = R"([{"name":"Roof","tables":["R1","R2","R3","R4"]},
                         {"name":"Hall","tables":["H1","H2",{"name":"H3"},"H4","H5","H6",{"name":""}]}])";

TEST_F(ExtrasTest, HoldingAnEmptyBillDoesNothingAndABillWithLinesIsListedFirst) {
    const Bill empty = book->current();
    // Holding an empty bill adds nothing to the held list and shows no toast.
    holdBill(context(), empty, *book);
    EXPECT_TRUE(book->held().isEmpty());
    EXPECT_EQ(toast(), QString());

    const Bill older = billWithTea();
    holdBill(context(), older, *book);
    const Bill newer = billWithTea();
    // The name is padded with spaces. The held row shows it trimmed, as Sana.
    newer->setWalkIn("  Sana  ", "");
    // A fixed clock, so the held time in the row's detail can be checked exactly.
    Clock::setFixed(QDateTime(QDate(2025, 6, 14), QTime(13, 5)));
    holdBill(context(), newer, *book);
    EXPECT_EQ(toast(), "Bill put on hold. Find it under On hold.");

    // startDetached runs the sheet without waiting for it, and openSheet then finds the panel the
    // sheet shows.
    startDetached(showHeldBills(context(), *book));
    auto* panel = openSheet<HeldBillsPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rows().size(), 2);
    // The bill held last is listed first. A bill with no name is titled Walk-in customer.
    EXPECT_EQ(panel->rows()[0].bill, newer);
    EXPECT_EQ(panel->rows()[0].title->shownText(), "Sana");
    EXPECT_EQ(panel->rows()[1].title->shownText(), "Walk-in customer");
    // The detail shows the number of items, the bill's total and the time the bill was held.
    EXPECT_EQ(panel->rows()[0].detail->shownText(), "1 items · Rs 50 · 14 Jun 2025 13:05");
    EXPECT_FALSE(panel->emptyText()->isVisible());
}

TEST_F(ExtrasTest, ABillBeingSavedIsNotHeld) {
    const Bill bill = billWithTea();
    bill->_setSaving(true);
    // A bill that is being saved is not moved to the held list, and no toast is shown.
    holdBill(context(), bill, *book);
    EXPECT_TRUE(book->held().isEmpty());
    EXPECT_EQ(toast(), QString());
    bill->_setSaving(false);
}

TEST_F(ExtrasTest, TheSheetsLeaveABillBeingSavedAsItIs) {
    settings({{"tables_on", "1"}, {"rooms_json", kRooms}});
    book->addons = Json::array({product("fries", "Fries", 10, 120)});
    const Bill bill = billWithTea();
    bill->_setSaving(true);
    // A snapshot of the bill. Every sheet action below must leave its JSON unchanged.
    const Json before = bill->toJson();

    startDetached(pickTableSheet(context(), bill, *book));
    auto* tables = openSheet<TablePanel>();
    ASSERT_NE(tables, nullptr);
    // Picking a table, then No table, then an add-on, each on a bill being saved. The add-on tap
    // shows an error toast.
    click(tables->tiles()[0]);
    startDetached(pickTableSheet(context(), bill, *book));
    click(openSheet<TablePanel>()->noTableButton());
    startDetached(pickAddonsSheet(context(), bill, "Tea", *book));
    auto* addons = openSheet<AddonsPanel>();
    ASSERT_NE(addons, nullptr);
    click(addons->tiles()[0]);
    EXPECT_TRUE(window->frame->currentToast() && window->frame->currentToast()->isError());
    click(addons->doneButton());
    EXPECT_EQ(bill->toJson(), before);
    bill->_setSaving(false);
}

TEST_F(ExtrasTest, TheHeldSheetFollowsTheBookWhileOpen) {
    startDetached(showHeldBills(context(), *book));
    auto* panel = openSheet<HeldBillsPanel>();
    ASSERT_NE(panel, nullptr);
    // While nothing is held, the open sheet shows its empty text.
    EXPECT_TRUE(panel->emptyText()->isVisible());
    // A bill held while the sheet is open shows up in it after the event loop settles, and the
    // empty text is hidden.
    holdBill(context(), billWithTea(), *book);
    settle();
    EXPECT_EQ(panel->rows().size(), 1);
    EXPECT_FALSE(panel->emptyText()->isVisible());
}

TEST_F(ExtrasTest, HeldRowsShowTheTableOnlyWhileTablesAreOn) {
    settings({{"tables_on", "0"}, {"rooms_json", kRooms}});
    const Bill bill = billWithTea();
    bill->setTable("Roof", "R2");
    holdBill(context(), bill, *book);
    // The same bill is titled without its hall and table while tables are off, and with them once
    // tables are on.
    EXPECT_EQ(HeldBillsPanel::titleOf(*bill), "Walk-in customer");
    settings({{"tables_on", "1"}});
    EXPECT_EQ(HeldBillsPanel::titleOf(*bill), "Walk-in customer · Roof · Table R2");
}

TEST_F(ExtrasTest, ResumeRefusedWithTenOpenBillsKeepsTheSheet) {
    const Bill held = billWithTea();
    holdBill(context(), held, *book);
    // The book already has one bill open, so this brings it to exactly kMaxOpen.
    for (int i = 0; i < BillBook::kMaxOpen - 1; ++i) book->open();
    // The current bill gets a line, so it cannot make room for a resumed bill.
    book->current()->add(product("tea", "Tea", 100));  // the current bill is not blank
    ASSERT_EQ(book->bills().size(), BillBook::kMaxOpen);

    startDetached(showHeldBills(context(), *book));
    auto* panel = openSheet<HeldBillsPanel>();
    ASSERT_NE(panel, nullptr);
    click(panel->rows()[0].resume);
    // The refusal is a toast. The sheet stays open and the held list is unchanged.
    EXPECT_EQ(toast(), "Up to 10 bills can be open. Save or close one first.");
    EXPECT_EQ(openSheet<HeldBillsPanel>(), panel);
    EXPECT_EQ(book->held(), QList<Bill>{held});

    // A blank current bill gives its place to the resumed one.
    book->current()->clearItems();
    // The blank current bill is replaced. The held bill becomes current, the count stays at
    // kMaxOpen and the sheet closes.
    click(panel->rows()[0].resume);
    EXPECT_EQ(openSheet<HeldBillsPanel>(), nullptr);
    EXPECT_EQ(book->current(), held);
    EXPECT_EQ(book->bills().size(), BillBook::kMaxOpen);
    EXPECT_TRUE(book->held().isEmpty());
}

TEST_F(ExtrasTest, RemovingTheLastHeldBillAsksFirstAndThenShowsTheEmptyText) {
    holdBill(context(), billWithTea(), *book);
    startDetached(showHeldBills(context(), *book));
    auto* panel = openSheet<HeldBillsPanel>();
    ASSERT_NE(panel, nullptr);

    // Removing a held bill first opens a confirmation sheet.
    click(panel->rows()[0].remove);
    AppSheet* confirm = nullptr;
    // The confirmation is the sheet that is still open and does not contain the held panel.
    for (AppSheet* s : window->window->findChildren<AppSheet*>())
        if (!s->isFinished() && s->findChild<HeldBillsPanel*>() == nullptr) confirm = s;
    ASSERT_NE(confirm, nullptr);
    // Dismissing the confirmation counts as cancelling it.
    confirm->dismiss();  // cancelled: the bill stays
    settle();
    EXPECT_EQ(book->held().size(), 1);

    click(panel->rows()[0].remove);
    // Confirms the second time by clicking the visible Remove button that sits outside the held
    // panel. The ancestor check skips the panel's own buttons.
    for (KitButton* b : window->window->findChildren<KitButton*>())
        if (b->label() == "Remove" && b->isVisible() && !findAncestor<HeldBillsPanel>(b)) click(b);
    EXPECT_TRUE(book->held().isEmpty());
    EXPECT_TRUE(panel->rows().isEmpty());
    EXPECT_TRUE(panel->emptyText()->isVisible());
    EXPECT_EQ(panel->emptyText()->shownText(), "No bill is on hold");
}

TEST_F(ExtrasTest, OneHallShowsItsNameAndTwoHallsShowChips) {
    settings({{"tables_on", "1"}, {"rooms_json", R"([{"name":"Roof","tables":["R1","R2","R3","R4"]}])"}});
    const Bill bill = billWithTea();
    startDetached(pickTableSheet(context(), bill, *book));
    auto* panel = openSheet<TablePanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->heading(), nullptr);
    // With only one hall the panel shows the hall's name as a heading and no chips.
    EXPECT_EQ(panel->heading()->shownText(), "Roof");
    EXPECT_TRUE(panel->chips().isEmpty());
    EXPECT_EQ(panel->tiles().size(), 4);
    // Closes this sheet with No table before the next one is opened.
    click(panel->noTableButton());

    settings({{"rooms_json", kRooms}});
    startDetached(pickTableSheet(context(), bill, *book));
    panel = openSheet<TablePanel>();
    ASSERT_NE(panel, nullptr);
    // With two halls the heading is gone and each chip shows the hall name and its table count.
    // Hall counts 6 because the empty-named entry is left out.
    EXPECT_EQ(panel->heading(), nullptr);
    ASSERT_EQ(panel->chips().size(), 2);
    EXPECT_EQ(panel->chips()[0]->text(), "Roof  4");
    EXPECT_EQ(panel->chips()[1]->text(), "Hall  6");
    // A bill without a table opens on the first hall. Checking another chip unchecks the first
    // one.
    EXPECT_TRUE(panel->chips()[0]->isChecked());
    click(panel->chips()[1]);
    EXPECT_TRUE(panel->chips()[1]->isChecked());
    EXPECT_FALSE(panel->chips()[0]->isChecked());
    QStringList names;
    for (TableTile* t : panel->tiles()) names << t->name();
    EXPECT_EQ(names, (QStringList{"H1", "H2", "H3", "H4", "H5", "H6"}));
}

TEST_F(ExtrasTest, TileLooksAndPickingATableInUse) {
    settings({{"tables_on", "1"}, {"rooms_json", kRooms}});
    const Bill other = billWithTea();
    // A held bill sits on H2, so H2 shows as in use for the bill being edited.
    other->setTable("Hall", "H2");
    holdBill(context(), other, *book);
    const Bill bill = billWithTea();
    bill->setTable("Hall", "H1");

    startDetached(pickTableSheet(context(), bill, *book));
    auto* panel = openSheet<TablePanel>();
    ASSERT_NE(panel, nullptr);
    // The sheet opens on the bill's own hall, Hall, which is index 1.
    EXPECT_EQ(panel->shownHall(), 1);  // opens on the bill's hall
    const QList<TableTile*> tiles = panel->tiles();
    EXPECT_EQ(tiles[0]->look(), TableTile::Look::Own);
    EXPECT_EQ(tiles[1]->look(), TableTile::Look::InUse);
    EXPECT_EQ(tiles[1]->toolTip(), "Another open or held bill is on this table");
    EXPECT_EQ(tiles[2]->look(), TableTile::Look::Free);
    EXPECT_EQ(tiles[2]->toolTip(), QString());

    // A table in use can still be picked. Picking it closes the sheet and sets both the hall and
    // the table.
    click(tiles[1]);  // in use, still taken
    EXPECT_EQ(openSheet<TablePanel>(), nullptr);
    EXPECT_EQ(bill->room(), "Hall");
    EXPECT_EQ(bill->table(), "H2");

    // "No table" empties both; a bill whose hall is gone opens on the first hall with no own tile.
    startDetached(pickTableSheet(context(), bill, *book));
    // No table clears both the room and the table.
    click(openSheet<TablePanel>()->noTableButton());
    EXPECT_EQ(bill->room(), QString());
    EXPECT_EQ(bill->table(), QString());
    // Garden is not among the halls. R1 exists only under Roof, so no tile counts as the bill's
    // own.
    bill->setTable("Garden", "R1");
    startDetached(pickTableSheet(context(), bill, *book));
    panel = openSheet<TablePanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->shownHall(), 0);
    for (TableTile* t : panel->tiles()) EXPECT_NE(t->look(), TableTile::Look::Own) << t->name().toStdString();
    // Closing it otherwise changes nothing.
    findAncestor<AppSheet>(panel)->dismiss();
    settle();
    EXPECT_EQ(bill->table(), "R1");
}

TEST_F(ExtrasTest, NoTableSheetWithoutHallsForSelling) {
    const Bill bill = billWithTea();
    // No sheet opens when tables are off, when rooms_json is not JSON, or when no table in any
    // hall has a usable name.
    for (const Session::Settings& s :
         {Session::Settings{{"tables_on", "0"}, {"rooms_json", kRooms}},
          Session::Settings{{"tables_on", "1"}, {"rooms_json", "not json"}},
          Session::Settings{{"tables_on", "1"}, {"rooms_json", R"([{"name":"Roof","tables":[{"x":1},""]}])"}}}) {
        settings(s);
        startDetached(pickTableSheet(context(), bill, *book));
        EXPECT_EQ(openSheet<TablePanel>(), nullptr) << s.value("rooms_json").toStdString();
    }
}

TEST_F(ExtrasTest, EveryAddonTapAddsOnceAndARefusalIsAToast) {
    book->addons = Json::array({product("fries", "Fries", 10, 120), product("dip", "Dip", 0, 40)});
    const Bill bill = billWithTea();
    startDetached(pickAddonsSheet(context(), bill, "Burger", *book));
    auto* panel = openSheet<AddonsPanel>();
    ASSERT_NE(panel, nullptr);
    // The add-ons were read when the sheet opened, so clearing the book's list does not change the
    // tiles.
    book->addons = Json::array();  // taken when the sheet opened
    ASSERT_EQ(panel->tiles().size(), 2);
    // Two taps on Fries add one line with a quantity of 2, next to the tea line. The sheet stays
    // open between taps.
    click(panel->tiles()[0]);
    click(panel->tiles()[0]);
    EXPECT_EQ(openSheet<AddonsPanel>(), panel);
    ASSERT_EQ(bill->lines().size(), 2);
    EXPECT_EQ(bill->lines()[1].qty, 2);

    const Json before = bill->toJson();
    // Dip has no stock, so the tap is refused with a toast and the bill stays as it was.
    click(panel->tiles()[1]);
    EXPECT_EQ(toast(), "Dip is out of stock.");
    EXPECT_EQ(bill->toJson(), before);
    click(panel->doneButton());
    EXPECT_EQ(openSheet<AddonsPanel>(), nullptr);
}

TEST_F(ExtrasTest, QuickWeightsSetTheGramsOfTheLine) {
    // A grocery, so the line gets no kitchen note.
    settings({{"biz_kind", "grocery"}});  // no kitchen
    const Bill bill = book->current();
    // Rice is sold by the gram at 0.5 a gram.
    bill->add(Json{{"uid", "rice"}, {"name", "Rice"}, {"unit", "Gram"}, {"stock", 5000}, {"price", 0.5}});
    ASSERT_TRUE(BillLineExtras::shows(*bill, bill->lines()[0]));
    auto* extras = new BillLineExtras(bill, bill->lines()[0], *book);
    window->add(extras);
    QStringList labels;
    for (ChoiceChip* c : extras->weightChips()) labels << c->text();
    EXPECT_EQ(labels, (QStringList{"250 g", "500 g", "750 g", "1 kg", "2 kg"}));
    // The 1 kg chip sets the quantity to 1000 grams.
    click(extras->weightChips()[3]);
    EXPECT_EQ(bill->lines()[0].qty, 1000);
    EXPECT_EQ(extras->weightText()->shownText(), "1000 g on this bill");
    EXPECT_EQ(extras->serialField(), nullptr);
    EXPECT_EQ(extras->noteField(), nullptr);

    // On a narrow line the chips wrap onto a second row instead of being cut.
    BillLineExtras narrow(bill, bill->lines()[0], *book);
    narrow.resize(220, 200);
    narrow.show();
    settle();
    EXPECT_GT(narrow.weightChips()[4]->y(), narrow.weightChips()[0]->y());
    EXPECT_LE(narrow.weightChips()[4]->geometry().right(), 220);
}

TEST_F(ExtrasTest, WhichPartsALineShows) {
    settings({{"biz_kind", "restaurant"}});
    // The unit is written gram in lower case here, and the line still gets the five weight chips.
    const Json rice{{"uid", "rice"}, {"name", "Rice"}, {"unit", "gram"}, {"stock", 5000}, {"price", 1}};
    const Json phone{{"uid", "ph"}, {"name", "Phone"}, {"stock", 5}, {"price", 100}, {"track_serial", true}};
    const Bill quote = book->open(true);
    quote->add(rice);
    quote->add(phone);
    auto* quoteWeight = new BillLineExtras(quote, quote->lines()[0], *book);
    window->add(quoteWeight);
    EXPECT_EQ(quoteWeight->weightChips().size(), 5);
    EXPECT_EQ(quoteWeight->serialField(), nullptr);
    EXPECT_EQ(quoteWeight->noteField(), nullptr);
    // On a quote a line with serial tracking shows no extras block.
    EXPECT_FALSE(BillLineExtras::shows(*quote, quote->lines()[1]));

    // Kitchen shops get the note; without add-ons there is no add-ons button.
    const Bill sale = book->open();
    sale->add(product("tea", "Tea", 100));
    auto* plain = new BillLineExtras(sale, sale->lines()[0], *book);
    window->add(plain);
    ASSERT_NE(plain->noteField(), nullptr);
    EXPECT_EQ(plain->addonsButton(), nullptr);
    // The note field has a placeholder and is capped at 200 characters.
    EXPECT_EQ(plain->noteField()->placeholderText(), "Note for the kitchen, e.g. no mayo");
    EXPECT_EQ(plain->noteField()->maxLength(), 200);
    QTest::keyClicks(plain->noteField(), " no ice ");
    // The note is stored on the line exactly as typed, spaces included.
    EXPECT_EQ(sale->lines()[0].note, " no ice ");  // untrimmed
    book->addons = Json::array({product("fries", "Fries", 10)});
    // A new extras widget built after add-ons exist shows the add-ons button and takes the note
    // from the line.
    auto* withAddons = new BillLineExtras(sale, sale->lines()[0], *book);
    window->add(withAddons);
    ASSERT_NE(withAddons->addonsButton(), nullptr);
    EXPECT_EQ(withAddons->addonsButton()->shownLabel(), "+ Add-ons");
    EXPECT_EQ(withAddons->noteField()->text(), " no ice ");

    // Not a kitchen shop: a plain line has no block.
    settings({{"biz_kind", "electronics"}});
    // Outside a kitchen shop a plain line gets no block.
    EXPECT_FALSE(BillLineExtras::shows(*sale, sale->lines()[0]));
}

TEST_F(ExtrasTest, SerialTextCountsEachNumberOnceAndIsNeverRewrittenFromTheLine) {
    const Bill bill = book->current();
    bill->add(Json{{"uid", "ph"}, {"name", "Phone"}, {"stock", 5}, {"price", 100}, {"track_serial", true}});
    // Three phones on the line, so three serials are expected.
    bill->setQty(bill->lines()[0].key(), 3);
    auto* extras = new BillLineExtras(bill, bill->lines()[0], *book);
    window->add(extras);
    QLineEdit* field = extras->serialField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maxLength(), 600);
    EXPECT_EQ(field->placeholderText(), "Scan or type the serial or IMEI numbers");
    EXPECT_FALSE(extras->serialCount()->isVisible());

    // Text made only of separators and spaces counts no serials, so the count stays hidden.
    QTest::keyClicks(field, " , ,  ");
    EXPECT_FALSE(extras->serialCount()->isVisible());
    field->clear();
    // Commas and semicolons both separate numbers. IMEI-7 appears twice but is counted once, which
    // gives 2 of the quantity 3.
    QTest::keyClicks(field, "IMEI-7, IMEI-9; IMEI-7");
    EXPECT_EQ(bill->lines()[0].serials, "IMEI-7, IMEI-9; IMEI-7");
    EXPECT_TRUE(extras->serialCount()->isVisible());
    EXPECT_EQ(extras->serialCount()->shownText(), "Serial / IMEI: 2 of 3");

    // A change of the line from elsewhere leaves the field as typed; the count follows the quantity.
    bill->setLineSerials(bill->lines()[0].key(), "X");
    bill->setQty(bill->lines()[0].key(), 4);
    EXPECT_EQ(field->text(), "IMEI-7, IMEI-9; IMEI-7");
    EXPECT_EQ(extras->serialCount()->shownText(), "Serial / IMEI: 2 of 4");
}

}  // namespace
}  // namespace kasro::test
