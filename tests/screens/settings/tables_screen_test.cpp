// Halls and tables: the page, one hall's card, the settings card and the saves; pictures in
// build/gallery/tables-*.png.
#include "screens/settings/tables_screen.h"

#include <QRegularExpression>

#include "app_state/halls.h"
#include "screens/settings/settings_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_views.h"

namespace kasro::test {
namespace {

// Builds one hall as stored in rooms_json: the given id, or a fresh one from _newId when none is
// given, the name, and a "tables" array whose entries each get their own fresh id and one of the
// given names.
Json hall(const QString& name, const QStringList& tables, const QString& id = {}) {
    Json t = Json::array();
    for (const QString& n : tables) t.push_back(Json{{"id", _newId()}, {"name", n}});
    return Json{{"id", id.isEmpty() ? _newId() : id}, {"name", name}, {"tables", t}};
}

// Gathers the "name" of each entry in order, so a whole list of halls or tables can be compared
// with one QStringList.
QStringList names(const Json& list) {
    QStringList out;
    for (const Json& m : list) out.append(asStr(m.value("name", Json())));
    return out;
}

class TablesTest : public SettingsTest {
protected:
    // The halls reach the screen only through the stored settings: tables_on is set to "1" and
    // rooms_json to the dumped list before a new TablesScreen is shown at the given size.
    TablesScreen* open(const Json& halls, QSize size = {1280, 800}, const char* user = kOwner) {
        signIn(user, {{"tables_on", "1"}, {"rooms_json", QString::fromStdString(halls.dump())}});
        return show(new TablesScreen, size);
    }
    // Waits until every save asked for has been stored.
    void saved() {
        // Passes once the save counter has served as many saves as were issued; with none issued
        // it passes at once, so it also fits steps that save nothing.
        ASSERT_TRUE(waitFor([] { return _TablesSaves::instance().served == _TablesSaves::instance().issued; }));
        settle();
    }
    Json storedHalls() { return Json::parse(stored(QStringLiteral("rooms_json")).toStdString()); }
    // Returns the first stored hall whose name matches exactly, with case counting, or a null Json
    // when none does.
    Json hallNamed(const QString& name) {
        for (const Json& h : storedHalls())
            if (asStr(h["name"]) == name) return h;
        return Json();
    }
    // Looks only in sheets that are not finished, clicks the first button labelled Remove (yes) or
    // Cancel (no) and settles; if no such button exists it does nothing and the test's later
    // checks must catch that.
    static void confirmOpenDialog(QWidget* root, bool yes) {
        for (AppSheet* s : root->window()->findChildren<AppSheet*>())
            if (!s->isFinished())
                for (KitButton* b : s->findChildren<KitButton*>())
                    if (b->label() == (yes ? QStringLiteral("Remove") : QStringLiteral("Cancel"))) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        settle();
                        return;
                    }
    }
    // Joins the shown text of every text in the open sheets with '|', so a check can look for a
    // sentence with contains().
    static QString openDialogText(QWidget* root) {
        QStringList out;
        for (AppSheet* s : root->window()->findChildren<AppSheet*>())
            if (!s->isFinished())
                for (KitText* t : s->findChildren<KitText*>()) out << t->shownText();
        return out.join(QLatin1Char('|'));
    }
};

// 200 ids in a row must each be 12 lowercase hex digits and all differ. _tablesOf gives nothing
// when "tables" is missing or is not an array, and keeps only the object entries: of one object,
// one string and one number it keeps 1.
TEST(TablesRules, IdentifiersAndTheTablesOfAHall) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = _newId();
        EXPECT_TRUE(hex.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_TRUE(_tablesOf(Json{{"name", "A"}, {"tables", "x"}}).empty());
    EXPECT_TRUE(_tablesOf(Json{{"name", "A"}}).empty());
    EXPECT_EQ(_tablesOf(Json{{"tables", Json::array({Json{{"name", "1"}}, "2", 3})}}).size(), 1u);
    EXPECT_EQ(_tidyName(QStringLiteral("  Roof \t  top  ")), "Roof top");
}

// With no halls the empty card shows; the first add stores "Hall 1" with no tables and hides the
// empty card.
TEST_F(TablesTest, AddingHallsNamesThemAndStopsAtForty) {
    TablesScreen* page = open(Json::array());
    EXPECT_TRUE(page->emptyCard()->isVisible());
    QTest::mouseClick(page->wideAddButton(), Qt::LeftButton);
    saved();
    EXPECT_EQ(names(storedHalls()), QStringList{"Hall 1"});
    EXPECT_TRUE(_tablesOf(storedHalls()[0]).empty());
    EXPECT_FALSE(page->emptyCard()->isVisible());
    ASSERT_EQ(page->cards().size(), 1);
    // The window is deleted and nulled before the next open() so each part starts from a fresh
    // screen built from its own sign-in, and the fixture holds no dangling pointer.
    delete window;
    window = nullptr;

    // The count gives 3, taken ignoring case, so the new hall is Hall 4.
    page = open(Json::array({hall("Hall 1", {}), hall("hall 3", {})}));
    page->addRoom();
    saved();
    EXPECT_EQ(names(storedHalls()), (QStringList{"Hall 1", "hall 3", "Hall 4"}));
    delete window;
    window = nullptr;

    // 39 halls plus one add reach exactly 40; the 41st add is refused with a toast and the store
    // still holds 40.
    Json many = Json::array();
    for (int i = 1; i <= 39; ++i) many.push_back(hall(QStringLiteral("Room %1").arg(i), {}));
    page = open(many);
    page->addRoom();
    saved();
    EXPECT_EQ(storedHalls().size(), 40u);
    page->addRoom();
    settle();
    EXPECT_EQ(toast(), "Up to 40 halls");
    EXPECT_EQ(storedHalls().size(), 40u);
}

TEST_F(TablesTest, TwoQuickEditsBothArriveAndTheSavesRunInOrder) {
    TablesScreen* page = open(Json::array());
    // The second add comes before the first save is stored: it starts from the list of the first.
    page->addRoom();
    page->addRoom();
    // Both names are in the current list before any save is stored, so the second add built on the
    // first one's result.
    EXPECT_EQ(names(currentHalls()), (QStringList{"Hall 1", "Hall 2"}));
    saved();
    EXPECT_EQ(names(storedHalls()), (QStringList{"Hall 1", "Hall 2"}));
    EXPECT_EQ(page->cards().size(), 2);
    _RoomCard* first = page->card(QStringLiteral("Hall 1"));
    ASSERT_TRUE(first);
    // A count of 2 adds tables "1" and "2", then "VIP" is added by name, all before the saves are
    // stored; the stored hall has the three in that order.
    type(first->countField()->lineEdit(), QStringLiteral("2"));
    first->addMany();
    type(first->nameField()->lineEdit(), QStringLiteral("VIP"));
    first->addOne();
    saved();
    EXPECT_EQ(names(_tablesOf(hallNamed(QStringLiteral("Hall 1")))), (QStringList{"1", "2", "VIP"}));
}

// Hall 2 has no tables, so its remove button removes it with no question asked.
TEST_F(TablesTest, RemovingAHallAsksOnlyWhenItHasTables) {
    TablesScreen* page = open(Json::array({hall("Hall 1", {"1", "2", "3", "4", "5"}), hall("Hall 2", {})}));
    QTest::mouseClick(page->card(QStringLiteral("Hall 2"))->removeButton(), Qt::LeftButton);
    saved();
    EXPECT_EQ(names(storedHalls()), QStringList{"Hall 1"});
    QTest::mouseClick(page->card(QStringLiteral("Hall 1"))->removeButton(), Qt::LeftButton);
    settle();
    // The sheet names the hall and its table count of 5.
    EXPECT_TRUE(openDialogText(page).contains("Its 5 tables are removed too. Sales already made keep their table."));
    EXPECT_TRUE(openDialogText(page).contains("Remove Hall 1?"));
    confirmOpenDialog(page, false);
    // Cancel leaves the store as it was.
    EXPECT_EQ(names(storedHalls()), QStringList{"Hall 1"});
    QTest::mouseClick(page->card(QStringLiteral("Hall 1"))->removeButton(), Qt::LeftButton);
    settle();
    confirmOpenDialog(page, true);
    saved();
    EXPECT_TRUE(storedHalls().empty());
    EXPECT_TRUE(page->emptyCard()->isVisible());
    // One table is named in the singular.
    page->put(Json::array({hall("Patio", {"1"})}));
    saved();
    QTest::mouseClick(page->card(QStringLiteral("Patio"))->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(openDialogText(page).contains("Its 1 table is removed too. Sales already made keep their table."));
    confirmOpenDialog(page, false);
}

// The card is built once; each case adopts new settings through the session, and the card's count
// text must follow without being rebuilt.
TEST_F(TablesTest, TheSettingsCardCountsInTheSingularForOne) {
    signIn(kOwner, {{"tables_on", "1"}});
    auto* card = show(new _TablesCard);
    const struct {
        Json halls;
        const char* shown;
    } cases[] = {
        {Json::array(), "0 halls, 0 tables"},
        {Json::array({hall("Hall 1", {"1"})}), "1 hall, 1 table"},
        {Json::array({hall("Hall 1", {"1", "2", "3"})}), "1 hall, 3 tables"},
        {Json::array({hall("Hall 1", {"1"}), hall("Hall 2", {})}), "2 halls, 1 table"},
        {Json::array({hall("Hall 1", {"1"}), hall("Hall 2", {"1"})}), "2 halls, 2 tables"},
    };
    for (const auto& c : cases) {
        Session::Settings map;
        map.insert(QStringLiteral("rooms_json"), QString::fromStdString(c.halls.dump()));
        Session::instance()._adopt(map);
        EXPECT_EQ(card->countText()->shownText(), c.shown);
    }
}

// Each case types a name and presses Return: "GARDEN" matches "Garden" with case ignored, so it is
// refused with a toast and the field goes back to "Hall 1"; blanks go back silently; "  Roof
// top " is tidied to "Roof top" and stored.
TEST_F(TablesTest, RenamingTidiesTheNameAndRefusesAnotherHallsName) {
    TablesScreen* page = open(Json::array({hall("Hall 1", {"1"}), hall("Garden", {})}));
    _RoomCard* card = page->card(QStringLiteral("Hall 1"));
    ASSERT_TRUE(card);
    struct Case {
        const char* typed;
        const char* shown;
        const char* toast;
    };
    for (const Case& c : {Case{"GARDEN", "Hall 1", "Another hall has this name."}, Case{"     ", "Hall 1", ""},
                          Case{"  Roof    top ", "Roof top", ""}}) {
        SCOPED_TRACE(c.typed);
        // Hiding the toast first makes toast() show only what this case raised, and an empty
        // expected toast means none.
        window->frame->hideToast();
        card->nameEdit()->setFocus();
        type(card->nameEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(card->nameEdit(), Qt::Key_Return);
        saved();
        EXPECT_EQ(card->nameEdit()->text(), c.shown);
        EXPECT_EQ(toast(), c.toast);
    }
    EXPECT_EQ(names(storedHalls()), (QStringList{"Roof top", "Garden"}));
    // The tables stay with the renamed hall.
    EXPECT_EQ(names(_tablesOf(storedHalls()[0])), QStringList{"1"});
}

// Each case opens a fresh page with one hall, types a count and adds that many, then checks the
// total, the last names and the toast.
TEST_F(TablesTest, AddingManyTablesCountsOnFromTheHighestNumber) {
    struct Case {
        QStringList before;
        const char* typed;
        qint64 after;
        const char* toast;
        QStringList lastNames;
    };
    QStringList n250, n200;
    for (int i = 1; i <= 250; ++i) n250 << QString::number(i);
    for (int i = 1; i <= 200; ++i) n200 << QString::number(i);
    // Traces: with "1", "2", "7", "VIP" the highest number is 7, so 3 more are 8, 9, 10 and the
    // total is 7; 250 + 51 = 301 is over 300 and refused; 250 + 50 = 300 exactly is allowed; 200 +
    // 999 is cut to 100 more, reaching 300 with no toast.
    const std::vector<Case> cases{
        {{"1", "2", "7", "VIP"}, "3", 7, "", {"8", "9", "10"}},
        {n250, "51", 250, "A hall takes up to 300 tables", {"248", "249", "250"}},
        {n250, "50", 300, "", {"298", "299", "300"}},
        {n200, "999", 300, "", {"298", "299", "300"}},
        // A name of digits too long for a number does not count; names already there are skipped.
        {{"99999999999999999999999", "2"}, "2", 4, "", {"3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TablesScreen* page = open(Json::array({hall("Hall 1", c.before)}));
        _RoomCard* card = page->card(QStringLiteral("Hall 1"));
        ASSERT_TRUE(card);
        type(card->countField()->lineEdit(), QString::fromLatin1(c.typed));
        // The button is enabled for any typed count, even one that will be refused.
        EXPECT_TRUE(card->addManyButton()->isEnabled());
        QTest::mouseClick(card->addManyButton(), Qt::LeftButton);
        saved();
        const QStringList got = names(_tablesOf(storedHalls()[0]));
        EXPECT_EQ(got.size(), c.after);
        // Only the tail of the list is compared, as many names as the case gives.
        EXPECT_EQ(got.mid(got.size() - c.lastNames.size()), c.lastNames);
        EXPECT_EQ(toast(), c.toast);
        // A refused number stays in the field; an added one is cleared.
        EXPECT_EQ(card->countField()->lineEdit()->text().isEmpty(), QString::fromLatin1(c.toast).isEmpty());
        delete window;
        window = nullptr;
    }
}

TEST_F(TablesTest, AddingOneByNameAndRemovingAChip) {
    QStringList full;
    for (int i = 1; i <= 300; ++i) full << QString::number(i);
    TablesScreen* page = open(Json::array({hall("Hall 1", {"VIP 1", "2"}), hall("Hall 2", full)}));
    _RoomCard* card = page->card(QStringLiteral("Hall 1"));
    // Adding by name is disabled while the name field is empty.
    EXPECT_FALSE(card->addOneButton()->isEnabled());
    // "  vip   1 " tidies to "vip 1", which matches "VIP 1" with case ignored; the toast quotes
    // the tidied name while the field keeps exactly what was typed.
    type(card->nameField()->lineEdit(), QStringLiteral("  vip   1 "));
    EXPECT_TRUE(card->addOneButton()->isEnabled());
    // Return in the name field adds like the button.
    QTest::keyClick(card->nameField()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(toast(), "Table vip 1 is already in this hall.");
    EXPECT_EQ(card->nameField()->lineEdit()->text(), "  vip   1 ");
    // Stored tidied as "Roof 3", after which the field is cleared.
    type(card->nameField()->lineEdit(), QStringLiteral(" Roof   3 "));
    QTest::mouseClick(card->addOneButton(), Qt::LeftButton);
    saved();
    EXPECT_EQ(names(_tablesOf(hallNamed(QStringLiteral("Hall 1")))), (QStringList{"VIP 1", "2", "Roof 3"}));
    EXPECT_TRUE(card->nameField()->lineEdit()->text().isEmpty());

    // The chip's close button removes that table at once.
    ASSERT_EQ(card->chips()->count(), 3);
    // Chip 1 is table "2"; the click lands on the centre of its close area.
    EXPECT_EQ(card->chips()->tooltipAt(1), "Remove table 2");
    QTest::mouseClick(card->chips(), Qt::LeftButton, {}, card->chips()->closeRect(1).center());
    saved();
    EXPECT_EQ(names(_tablesOf(hallNamed(QStringLiteral("Hall 1")))), (QStringList{"VIP 1", "Roof 3"}));

    window->frame->hideToast();
    // Hall 2 already holds 300 tables, so one more by name is refused with the same limit toast.
    _RoomCard* fullCard = page->card(QStringLiteral("Hall 2"));
    type(fullCard->nameField()->lineEdit(), QStringLiteral("Extra"));
    fullCard->addOne();
    settle();
    EXPECT_EQ(toast(), "A hall takes up to 300 tables");
    EXPECT_EQ(_tablesOf(hallNamed(QStringLiteral("Hall 2"))).size(), 300u);
}

// A rooms_json that parses but is an object counts as no halls; the first add stores a proper
// array holding just "Hall 1".
TEST_F(TablesTest, ARoomsSettingThatIsNoListShowsNoHallsAndTheFirstAddWritesAList) {
    signIn(kOwner, {{"tables_on", "1"}, {"rooms_json", R"({"name":"not a list"})"}});
    auto* page = show(new TablesScreen);
    EXPECT_TRUE(page->emptyCard()->isVisible());
    EXPECT_TRUE(page->cards().isEmpty());
    page->addRoom();
    saved();
    ASSERT_TRUE(storedHalls().is_array());
    EXPECT_EQ(names(storedHalls()), QStringList{"Hall 1"});
}

// Patio's "tables" is the number 5, not an array, so it counts as 0 tables: the card shows 2 halls
// and 2 tables, both from Hall 1.
TEST_F(TablesTest, TheSwitchKeepsTheHallsAndTheSettingsCardCountsThem) {
    signIn(kOwner, {{"tables_on", "0"},
                    {"rooms_json", QString::fromStdString(
                                       Json::array({hall("Hall 1", {"1", "2"}),
                                                    Json{{"id", "cccccccccccc"}, {"name", "Patio"}, {"tables", 5}}})
                                           .dump())}});
    QWidget* opened = nullptr;
    // The page opener is swapped for a lambda that records the widget; it is reset below because
    // the lambda holds a reference to this test's local.
    _TablesCard::openPage = [&](QWidget* from) { opened = from; };
    auto* card = show(new _TablesCard);
    EXPECT_FALSE(card->manageButton()->isVisible());
    QTest::mouseClick(card->toggle(), Qt::LeftButton);
    // Waits for any toast to appear, then checks it says Saved.
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Saved");
    EXPECT_EQ(stored(QStringLiteral("tables_on")), "1");
    EXPECT_TRUE(card->manageButton()->isVisible());
    EXPECT_EQ(card->countText()->shownText(), "2 halls, 2 tables");
    QTest::mouseClick(card->manageButton(), Qt::LeftButton);
    EXPECT_EQ(opened, card);
    _TablesCard::openPage = nullptr;
    // Selling offers the halls with tables while tables are on.
    EXPECT_EQ(names(saleHalls()), QStringList{"Hall 1"});
    QTest::mouseClick(card->toggle(), Qt::LeftButton);
    // Switching off stores "0" but keeps both halls; selling then offers none.
    saved();
    EXPECT_EQ(stored(QStringLiteral("tables_on")), "0");
    EXPECT_EQ(storedHalls().size(), 2u);
    EXPECT_TRUE(saleHalls().empty());
}

TEST_F(TablesTest, AFailedSaveSaysSoAndChangesNothing) {
    TablesScreen* page = open(Json::array({hall("Hall 1", {})}));
    // The settings table out of reach: the store refuses the save.
    sql("ALTER TABLE settings RENAME TO settings_away");
    page->addRoom();
    // saved() still returns, so the failed save counts as served.
    saved();
    // The table is renamed back before the checks so the store can be read again.
    sql("ALTER TABLE settings_away RENAME TO settings");
    EXPECT_EQ(toast(), "Could not save. Please try again.");
    EXPECT_EQ(names(storedHalls()), QStringList{"Hall 1"});
    EXPECT_EQ(page->cards().size(), 1);
}

TEST_F(TablesTest, GalleryOfThePage) {
    TablesScreen* page = open(Json::array({hall("Hall 1", {"1", "2", "3", "VIP 1"}), hall("Roof top", {}),
                                           hall("Family hall", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})}));
    // The lambda runs once for each look, by size and by language.
    renderGallery(window->window, QStringLiteral("tables"), kGallerySizes, [&](const GalleryLook& look) {
        EXPECT_EQ(page->head()->isVisible(), look.size == QLatin1String("wide"));
        EXPECT_EQ(page->narrowAddButton()->isVisible(), look.size == QLatin1String("narrow"));
        // Two columns side by side when wide; one column over the whole width when narrow.
        const QList<_RoomCard*> cards = page->cards();
        ASSERT_EQ(cards.size(), 3);
        const auto left = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).x(); };
        if (look.size == QLatin1String("wide")) {
            EXPECT_GT(left(cards[1]), left(cards[0]) + cards[0]->width());
            // Wide: the second card sits right of the first card's right edge, and the third card
            // sits under the first in the same column.
            EXPECT_EQ(left(cards[2]), left(cards[0]));
        } else {
            EXPECT_FALSE(page->rightColumn()->isVisible());
            for (_RoomCard* c : cards) {
                EXPECT_EQ(left(c), left(cards[0]));
                // Narrow: every card starts at the same left and is at least the page width less
                // 64 wide.
                EXPECT_GE(c->width(), page->width() - 64);
            }
        }
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        }
    });
}

}  // namespace
}  // namespace kasro::test
