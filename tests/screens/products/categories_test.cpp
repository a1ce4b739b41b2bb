// The categories page over the real store: the suggestions card (its kind, what it leaves out,
// adding one or all with names already taken), removing unused categories, rows and rights;
// pictures in build/gallery/categories-*.png.
#include <QComboBox>
#include <QTest>
#include <atomic>

#include "app_state/session.h"
#include "core/biz_kinds.h"
#include "core/detached_task.h"
#include "core/lang.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/store.h"
#include "screens/common/record_sheet.h"
#include "screens/products/categories_screen.h"
#include "screens/purchases/sheet_steps.h"
#include "screens/shell/shell_fixture.h"
#include "support/coro.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/floating_button.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class CategoriesTest : public ShellTest {
protected:
    // Resets the language so an Urdu gallery look cannot leak into later tests.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    static Json get(const QString& path) { return runTask(ApiClient::instance().get(path)); }
    // Posts a category with an empty description and returns the uid the router gives it.
    static QString category(const char* name) {
        return asStr(
            runTask(ApiClient::instance().post("/categories", Json{{"name", name}, {"description", ""}}))["uid"]);
    }
    static QStringList names() {
        QStringList out;
        for (const Json& c : asList(get("/categories"))) out << asStr(c["name"]);
        return out;
    }
    // Waits until the list has stopped loading and holds data.
    static bool loaded(LiveList* list) {
        return waitUntil([list] { return !list->view()->loading() && list->view()->hasData(); });
    }
    // Names of the suggestions still on the card, those not matched by an existing category.
    static QStringList chipNames(_CategorySuggestions* card) {
        QStringList out;
        for (const CategorySuggestion& s : card->remaining()) out << s.name;
        return out;
    }
    // Clicks the widget's centre and pumps events; a null widget fails the test at once.
    static void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(5);
    }
    // Selects by the kind's data value, then emits activated by hand, since setCurrentIndex alone
    // does not emit it in Qt.
    static void pick(_CategorySuggestions* card, const QString& kind) {
        card->kindBox()->setCurrentIndex(card->kindBox()->findData(kind));
        Q_EMIT card->kindBox()->activated(card->kindBox()->currentIndex());
        pump(10);
    }
    // kManager can add and has the manager role; kAdder can add as a cashier; kLooker has no add
    // right.
    static constexpr const char* kManager = R"({"role":"manager","name":"Omar","perms":["medicines","medicines.add"]})";
    static constexpr const char* kAdder = R"({"role":"cashier","name":"Sana","perms":["medicines","medicines.add"]})";
    static constexpr const char* kLooker = R"({"role":"cashier","name":"Sana","perms":["medicines","sales.add"]})";
};

TEST(CategorySuggestionTable, EveryKindHasItsSuggestionsAndAnUnknownKindTheGeneralOnes) {
    // Each of the 19 kinds has its own suggestions with icons from the fluent-emoji-flat set; an
    // empty kind has none, and "shoes" falls back to the general list, which starts with
    // "General".
    ASSERT_EQ(bizKinds().size(), 19u);
    for (const auto& [kind, label] : bizKinds()) {
        EXPECT_TRUE(hasSuggestions(kind)) << kind.toStdString();
        for (const CategorySuggestion& s : categorySuggestions(kind))
            EXPECT_TRUE(s.icon.startsWith("fluent-emoji-flat:")) << s.icon.toStdString();
    }
    EXPECT_FALSE(hasSuggestions(""));
    EXPECT_EQ(categorySuggestions("shoes").first().name, "General");
    EXPECT_EQ(categorySuggestions("pharmacy").size(), 10);
    EXPECT_EQ(categorySuggestions("grocery").last().icon, "fluent-emoji-flat:baby-bottle");
}

TEST_F(CategoriesTest, AnEmptyShopShowsTheCardAboveTheEmptyStateOnlyWithTheAddRight) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    auto* page = new CategoriesScreen;
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->list()));
    EXPECT_TRUE(page->suggestions()->isVisible());
    // A shop without a biz_kind opens the card on the general kind.
    EXPECT_EQ(page->suggestions()->kind(), "general");
    EXPECT_EQ(page->list()->emptyState()->titleLabel()->text(), "No categories yet");
    EXPECT_TRUE(page->list()->emptyState()->messageLabel()->isVisible());
    EXPECT_EQ(page->list()->emptyState()->messageLabel()->text(), "Tap a suggestion above, or add your own.");
    EXPECT_TRUE(page->addButton()->isVisible());
    EXPECT_FALSE(page->removeButton()->isVisible());

    // Signing in as kLooker on the open page applies the new rights without reopening it: the
    // card, the message and the add button go, while the empty state stays.
    signIn(kLooker);
    pump(10);
    EXPECT_FALSE(page->suggestions()->isVisible());
    EXPECT_FALSE(page->list()->emptyState()->messageLabel()->isVisible());
    EXPECT_FALSE(page->addButton()->isVisible());
    EXPECT_TRUE(page->list()->emptyState()->isVisible());
}

TEST_F(CategoriesTest, TheKindTheCardOpensOn) {
    struct Case {
        const char* shopKind;
        const char* picked;  // stored from an earlier visit
        const char* shown;
    };
    // The cases pin the order of choice: a shop kind with its own list such as pharmacy wins;
    // otherwise a stored pick that names a kind is used; otherwise the card opens on general.
    for (const Case& c :
         {Case{"", "", "general"}, Case{"shoes", "", "general"}, Case{"", "bakery", "bakery"},
          Case{"shoes", "bakery", "bakery"}, Case{"pharmacy", "bakery", "pharmacy"}, Case{"", "nonsense", "general"}}) {
        // The earlier pick is saved to settings before sign-in, so the page finds it when it
        // opens.
        runTask(Repo::job(&Repo::saveSettings, Json{{"cat_suggest_kind", c.picked}}));
        signIn(kAdder, {{"biz_kind", c.shopKind}});
        ShellWindow w({1280, 800});
        auto* page = new CategoriesScreen;
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->list()));
        pump(20);
        EXPECT_EQ(page->suggestions()->kind(), c.shown) << c.shopKind << "/" << c.picked;
        EXPECT_EQ(page->suggestions()->kindBox()->currentData().toString(), c.shown);
    }
}

TEST_F(CategoriesTest, PickingAKindSetsTheShopsKindOnlyForAManagerOfAShopWithoutOne) {
    struct Case {
        const char* user;
        const char* shopKind;
        const char* after;
    };
    for (const Case& c : {Case{kManager, "", "pharmacy"}, Case{kAdder, "", ""}, Case{kManager, "grocery", "grocery"}}) {
        // A shop kept on this computer: the kind is saved with the shop's profile.
        signIn(c.user, {{"biz_kind", c.shopKind}, {"shop_mode", "offline"}});
        ShellWindow w({1280, 800});
        auto* page = new CategoriesScreen;
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->list()));
        // Picking redraws the chips, with pharmacy's first being Tablets, and saves the pick in
        // cat_suggest_kind for every user in the cases.
        pick(page->suggestions(), "pharmacy");
        EXPECT_EQ(page->suggestions()->kind(), "pharmacy");
        EXPECT_EQ(chipNames(page->suggestions()).first(), "Tablets");
        pump(20);
        EXPECT_EQ(asStr(runTask(Repo::job(&Repo::getSettings)).value("cat_suggest_kind", Json())), "pharmacy");
        // Only the manager of a shop without a kind sees biz_kind become pharmacy; for the cashier
        // it stays empty, and a grocery shop keeps grocery.
        ASSERT_TRUE(waitUntil([&] { return Session::instance().setting("biz_kind") == c.after; }))
            << c.user << " " << Session::instance().setting("biz_kind").toStdString();
    }
}

TEST_F(CategoriesTest, ExistingNamesHideTheirSuggestionsAndOneLeftHasNoAddAll) {
    signIn(kOwner);
    _CategorySuggestions card;
    card.show();
    // Matching ignores case and surrounding spaces: "drinks" and " Drinks " both hide Drinks.
    for (const char* name : {"drinks", " Drinks "}) {
        card.setCategories(Json::array({Json{{"name", name}}}));
        EXPECT_FALSE(chipNames(&card).contains("Drinks")) << name;
    }
    // A shared row named DRINKS and a row with a null name leave seven chips, and Add all still
    // shows.
    card.setCategories(Json::array({Json{{"name", "DRINKS"}, {"catalog", true}}, Json{{"name", nullptr}}}));
    EXPECT_EQ(chipNames(&card).size(), 7);
    EXPECT_TRUE(card.addAllButton());
    Json all = Json::array();
    // Every general name except Other leaves a single chip, and a single chip gets no Add all
    // button.
    for (const CategorySuggestion& s : categorySuggestions("general"))
        if (s.name != "Other") all.push_back(Json{{"name", toStd(s.name)}});
    card.setCategories(all);
    EXPECT_EQ(chipNames(&card), QStringList{"Other"});
    EXPECT_EQ(card.chips().size(), 1);
    EXPECT_EQ(card.addAllButton(), nullptr);
    // "other" in lower case takes the last chip, and the card shows its done text.
    all.push_back(Json{{"name", "other"}});
    card.setCategories(all);
    EXPECT_TRUE(card.chips().isEmpty());
    EXPECT_TRUE(card.doneText()->isVisible());
}

TEST_F(CategoriesTest, AddingSkipsNamesTakenMeanwhileAndCountsTheRest) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    auto* page = new CategoriesScreen;
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->list()));
    ASSERT_TRUE(page->suggestions()->addAllButton());
    // Two names added on another device since the card was drawn.
    const QList<CategorySuggestion> shown = page->suggestions()->remaining();
    category("Food");
    category("drinks");
    bool done = false;
    // _add is given the stale list; it skips Food and drinks, whatever their case, and adds the
    // other six, so the store ends with eight categories.
    startDetached(awaitThenSet(page->suggestions()->_add(shown), &done));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(w.toast(), "6 categories added");
    EXPECT_EQ(names().size(), 8);
    ASSERT_TRUE(waitUntil([&] { return page->suggestions()->remaining().isEmpty(); }));
    EXPECT_TRUE(page->suggestions()->doneText()->isVisible());

    // One chip: "Added."
    pick(page->suggestions(), "bakery");
    ASSERT_FALSE(page->suggestions()->chips().isEmpty());
    click(page->suggestions()->chips().first());
    ASSERT_TRUE(waitUntil([&] { return names().contains("Bread"); }));
    ASSERT_TRUE(waitUntil([&] { return w.toast() == "Added."; }));
}

TEST_F(CategoriesTest, RemovingUnusedStopsAtTheFirstRefusalAndNeverTouchesSharedOnes) {
    signIn(kOwner);
    const QString a = category("Aa");
    const QString b = category("Bb");
    const QString c = category("Cc");
    runTask(ApiClient::instance().post("/medicines", Json{{"name", "Tea"}, {"price", 30}, {"category_uid", c}}));
    // unused keeps own rows with a medicines count of zero, whether 0 or 0.0, and skips both the
    // shared row and c, which has one product.
    const Json list = Json::array({Json{{"uid", a}, {"medicines", 0}}, Json{{"uid", "x"}, {"catalog", true}},
                                   Json{{"uid", b}, {"medicines", 0.0}}, Json{{"uid", c}, {"medicines", 1}}});
    QStringList unused;
    for (const Json& u : CategoriesScreen::unused(list)) unused << asStr(u["uid"]);
    EXPECT_EQ(unused, (QStringList{a, b}));
    // The singular and the thousands separator, as in the products count line.
    EXPECT_EQ(CategoriesScreen::countText(Json{{"medicines", 1}}), "1 product");
    EXPECT_EQ(CategoriesScreen::countText(Json{{"medicines", 1250}}), "1,250 products");

    ShellWindow w({600, 900});
    auto* page = new CategoriesScreen;
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->list()));
    EXPECT_TRUE(page->floatingAdd()->isVisible());
    ASSERT_TRUE(page->removeButton()->isVisible());
    // The label counts a and b, the two categories without products in the store.
    EXPECT_EQ(page->removeButton()->label(), "Remove unused (2)");
    // Three to remove; the store takes the first write and refuses every later one.
    const QList<Json> three{Json{{"uid", toStd(a)}}, Json{{"uid", toStd(b)}}, Json{{"uid", toStd(c)}}};
    // Static, so the lambda below can use it without capturing anything.
    static std::atomic<int> writes;
    writes = 0;
    // Returning nullopt lets a write through and a message refuses it; only the first write
    // passes.
    Repo::setWriteBlock([]() -> std::optional<QString> {
        if (writes++ == 0) return std::nullopt;
        return QStringLiteral("You do not have permission for this.");
    });
    bool done = false;
    // _removeUnused asks first in a sheet that counts all three, then removes them one at a time.
    startDetached(awaitThenSet(page->_removeUnused(three), &done));
    ASSERT_TRUE(waitUntil([&] { return sheetShows(w.window, "3 categories have no products"); }));
    ASSERT_TRUE(pressInSheet(w.window, "Remove unused"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    Repo::setWriteBlock({});
    // Two writes, a's removal and b's refused one; c is never tried, so the removal stops at the
    // first refusal.
    EXPECT_EQ(writes, 2);
    // The toast counts only the removal that succeeded.
    EXPECT_EQ(w.toast(), "1 categories removed");
    EXPECT_EQ(names(), (QStringList{"Bb", "Cc"}));
    // b is still unused, so after the reload the label counts one.
    ASSERT_TRUE(waitUntil([&] { return page->removeButton()->label() == "Remove unused (1)"; }));

    // Own rows open the record sheet; the add button opens it empty with the icon choosers.
    ASSERT_TRUE(page->opens(0));
    click(page->floatingAdd());
    _RecordSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if (AppSheet* s = newestSheet(w.window)) sheet = s->findChild<_RecordSheet*>();
        return sheet != nullptr;
    }));
    // The add button's sheet has the "New category" title and the icon field.
    EXPECT_EQ(sheet->titleText()->text(), "New category");
    EXPECT_TRUE(sheet->iconField());
    newestSheet(w.window)->dismiss();
    pump(10);
}

TEST_F(CategoriesTest, Gallery) {
    signIn(kOwner, {{"biz_kind", "grocery"}});
    // Under the grocery kind, one category with a product and two without give the list both kinds
    // of row.
    const QString rice = category("Rice and flour");
    category("Spices");
    category("Old stock");
    runTask(ApiClient::instance().post("/medicines",
                                       Json{{"name", "Basmati 5kg"}, {"price", 1800}, {"category_uid", rice}}));
    for (const auto& size : kGallerySizes) {
        ShellWindow w(size.size);
        auto* page = new CategoriesScreen;
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->list()));
        renderGallery(w.window, "categories-list", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << size.name.toStdString();
        });
    }
}

}  // namespace
}  // namespace kasro::test
