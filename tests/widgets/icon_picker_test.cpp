/*
 * Drives the icon picker and the icon field against a fake icon service, checking what each shows
 * and which requests reach the service. serveIcons answers searches from a table keyed by query,
 * and answers every icon-data request with flat 24-unit drawings for the asked names, so tiles can
 * finish loading. The picker tests cover the first search from an item name, the status strings
 * ("idle", "loading", "done", "none", "offline"), the style chips, the typing pause and the
 * dropping of late answers. The field tests cover suggesting an icon and falling back to the
 * picker, with timers driven by hand through ManualTimers where timing matters.
 */
#include "widgets/icon_picker.h"

#include <QLineEdit>
#include <QTest>

#include "item_icons_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

using test::FakeAnswer;
using test::FakeRequest;
using test::PictureTest;
using test::waitUntil;

// Builds an icon-set answer for a comma-separated list of names, giving each the same rounded
// square so any requested name is found; "a,b" yields icons a and b, each 24 by 24.
Json drawings(const std::string& names) {
    Json icons = Json::object();
    for (const QString& n : QString::fromStdString(names).split(QLatin1Char(',')))
        icons[toStd(n)] = {{"body", "<rect width=\"24\" height=\"24\" rx=\"4\" fill=\"#e07a2f\"/>"}};
    return {{"icons", icons}, {"width", 24}, {"height", 24}};
}

// Answers searches from a table by query and icon data for any name; the search "slow" answers only
// once `slow` is released.
void serveIcons(test::FakeService& service, std::map<std::string, Json> searches,
                std::shared_ptr<test::AnswerHold> slowHold = std::make_shared<test::AnswerHold>()) {
    service.setHandler([searches, slowHold](const FakeRequest& r) {
        if (r.path.ends_with("/search")) {
            // Queries absent from the table get an empty list, which the picker shows as no
            // result.
            const auto it = searches.find(test::queryParam(r, "query"));
            const Json icons = it == searches.end() ? Json::array() : it->second;
            // Only the query "slow" is held, so one search can be kept waiting while a later one
            // answers.
            const bool slow = test::queryParam(r, "query") == "slow";
            const FakeAnswer a = FakeAnswer::json({{"icons", icons}});
            return slow ? a.heldBy(slowHold) : a;
        }
        // Every path other than the search path is treated as an icon-data request for the names
        // in the icons parameter.
        return FakeAnswer::json(drawings(test::queryParam(r, "icons")));
    });
}

class IconPickerTest : public PictureTest {};

TEST_F(IconPickerTest, SearchesTheItemNameAtOnceAndLoadsTilesThroughTheStore) {
    test::ManualTimers clock;
    serveIcons(service, {{"basmati rice", {"mdi:rice", "noto:cooked-rice", "tabler:bowl"}}});
    test::KitWindow window(700);
    // The item name "Basmati Rice 5kg" is cleaned to "basmati rice" and searched at once, without
    // the typing pause; "mdi:rice" is passed as the current icon.
    auto* picker = new IconPicker(QStringLiteral("Basmati Rice 5kg"), QStringLiteral("mdi:rice"));
    window.add(picker);
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("basmati rice"));
    EXPECT_EQ(picker->status(), QStringLiteral("loading"));
    ASSERT_TRUE(waitUntil([&] { return picker->status() == QLatin1String("done"); }));
    // Colour sets come first, so the noto icon leads and the current icon lands at index 1.
    EXPECT_EQ(picker->results(), (QStringList{QStringLiteral("noto:cooked-rice"), QStringLiteral("mdi:rice"),
                                              QStringLiteral("tabler:bowl")}));
    ASSERT_EQ(picker->grid()->tiles().size(), 3);
    PickTile* current = picker->grid()->tiles()[1];
    EXPECT_TRUE(current->isCurrent());
    // The tooltip is the icon's name after the set prefix.
    EXPECT_EQ(current->toolTip(), QStringLiteral("rice"));
    EXPECT_LE(current->width(), 64);

    // The tiles' loads are gathered: one request per icon set.
    service.clearRequests();
    // The tiles' loads wait on the store's gathering timer, which fires once the clock has
    // advanced 40 ms.
    ASSERT_TRUE(IconStore::_sendTimer()->isActive());
    clock.advance(40);
    ASSERT_TRUE(waitUntil([&] {
        for (PickTile* t : picker->grid()->tiles())
            if (!t->svg()) return false;
        return true;
    }));
    // Three icons from three sets (mdi, noto, tabler) make three requests.
    EXPECT_EQ(service.requestCount(), 3u);

    QString picked;
    QObject::connect(picker, &IconPicker::picked, [&](const QString& n) { picked = n; });
    // Clicking the third tile emits picked with its full name, prefix included.
    QTest::mouseClick(picker->grid()->tiles()[2], Qt::LeftButton);
    EXPECT_EQ(picked, QStringLiteral("tabler:bowl"));
}

TEST_F(IconPickerTest, StatesStylesAndLateAnswers) {
    test::ManualTimers clock;  // the typing pause and the tiles' gathering wait are the test's to drive
    auto slow = std::make_shared<test::AnswerHold>();
    serveIcons(service, {{"milk", {"mdi:cup"}}, {"fast", {"mdi:bolt"}}, {"slow", {"mdi:turtle"}}}, slow);
    test::KitWindow window(700);
    // With no item name the picker starts idle and sends nothing.
    auto* picker = new IconPicker(QString(), QString());
    window.add(picker);
    EXPECT_EQ(picker->status(), QStringLiteral("idle"));
    EXPECT_EQ(picker->stateText()->text(), QStringLiteral("Type what the item is to see icons"));
    EXPECT_EQ(service.requestCount(), 0u);

    // Typing waits 350 ms (the field's timer); Enter searches at once.
    QTest::keyClicks(picker->searchField()->lineEdit(), QStringLiteral("zzz"));
    EXPECT_TRUE(picker->searchField()->isPending());
    EXPECT_EQ(picker->searchField()->debounceMs(), 350);
    // At 349 ms the typing pause has not ended, so no search has started.
    clock.advance(349);
    EXPECT_EQ(picker->status(), QStringLiteral("idle"));
    // Enter skips the rest of the wait; "zzz" is not in the table, so the answer is empty and the
    // status becomes "none".
    QTest::keyClick(picker->searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return picker->status() != QLatin1String("loading"); }));
    EXPECT_EQ(picker->status(), QStringLiteral("none"));
    EXPECT_EQ(picker->stateText()->text(), QStringLiteral("No icon found. Try a simpler word."));

    picker->searchField()->setText(QStringLiteral("milk"));
    // Clicking the third chip searches "milk" again with the line sets only, which the prefixes
    // parameter of the last request shows.
    picker->styleChips()[2]->click();  // "Line"
    EXPECT_EQ(picker->style(), QStringLiteral("line"));
    ASSERT_TRUE(waitUntil([&] { return picker->status() == QLatin1String("done"); }));
    EXPECT_EQ(test::queryParam(service.lastRequest(), "prefixes"), "mdi,tabler,ph,lucide,material-symbols");

    // An older search that answers late is dropped.
    picker->searchField()->setText(QStringLiteral("slow"));
    // _find starts a search at once; "slow" is held while "fast" answers first.
    picker->_find();
    picker->searchField()->setText(QStringLiteral("fast"));
    picker->_find();
    ASSERT_TRUE(waitUntil([&] { return picker->results() == QStringList{QStringLiteral("mdi:bolt")}; }));
    // Once the held answer arrives and the store has nothing running, the results must still be
    // those of "fast".
    slow->release();
    ASSERT_TRUE(waitUntil([&] { return slow->waiting() == 0 && IconStore::_running() == 0; }));
    test::settle();
    EXPECT_EQ(picker->results(), QStringList{QStringLiteral("mdi:bolt")});

    // A one-letter query has no search terms, so the picker returns to idle with no results.
    picker->searchField()->setText(QStringLiteral("m"));
    picker->_find();
    EXPECT_EQ(picker->status(), QStringLiteral("idle"));
    EXPECT_TRUE(picker->results().isEmpty());

    // Every request now fails with 502, which the picker reports as offline.
    service.setHandler([](const FakeRequest&) { return FakeAnswer::empty(502); });
    picker->searchField()->setText(QStringLiteral("milk powder"));
    picker->_find();
    ASSERT_TRUE(waitUntil([&] { return picker->status() == QLatin1String("offline"); }));
    EXPECT_EQ(picker->stateText()->text(),
              QStringLiteral("Icons need the internet. Check your connection and try again."));
}

class IconFieldTest : public PictureTest {
protected:
    // Builds a field whose save callback records each value and writes it back to the field, and
    // whose name source returns typed, so a test sets the item name by changing typed.
    IconField* makeField(test::KitWindow& window, const QString& name) {
        typed = name;
        field = new IconField(
            QString(),
            [this](const QString& v) {
                values << v;
                field->setValue(v);
            },
            [this] { return typed; }, kItemFallbackGlyph);
        window.add(field);
        return field;
    }
    QString typed;
    QStringList values;
    IconField* field = nullptr;
};

TEST_F(IconFieldTest, SuggestNeedsANameAndTakesTheFirstIconFound) {
    serveIcons(service, {{"green tea", {"mdi:tea", "noto:teacup-without-handle"}}});
    test::KitWindow window(700);
    // A name that is only a quantity cleans to nothing.
    makeField(window, QStringLiteral("2 kg"));
    EXPECT_EQ(field->chooseButton()->label(), QStringLiteral("Choose icon"));
    EXPECT_FALSE(field->removeButton()->isVisible());

    // Suggest with no usable name shows a toast and sends no request.
    field->suggestButton()->click();
    ASSERT_NE(window.frame->currentToast(), nullptr);
    EXPECT_EQ(window.frame->currentToast()->message(), QStringLiteral("Type the name first."));
    EXPECT_EQ(service.requestCount(), 0u);

    typed = QStringLiteral("Green Tea 250g");
    // While the search runs the field is busy and suggest is disabled.
    field->suggestButton()->click();
    EXPECT_TRUE(field->isBusy());
    EXPECT_FALSE(field->suggestButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !values.isEmpty(); }));
    // The first colour icon is taken, not the first one listed.
    EXPECT_EQ(values, QStringList{QStringLiteral("noto:teacup-without-handle")});
    EXPECT_FALSE(field->isBusy());
    EXPECT_EQ(field->chooseButton()->label(), QStringLiteral("Change icon"));
    EXPECT_TRUE(field->removeButton()->isVisible());
    EXPECT_EQ(field->tile()->data().icon, QStringLiteral("noto:teacup-without-handle"));

    // Removing saves an empty value and hides the remove button again.
    field->removeButton()->click();
    EXPECT_EQ(values.last(), QString());
    EXPECT_FALSE(field->removeButton()->isVisible());
}

TEST_F(IconFieldTest, ASuggestionThatFindsNothingOpensThePickerOnTheCleanedName) {
    // No query has an entry, so every search term comes back empty.
    serveIcons(service, {});
    test::KitWindow window(800);
    makeField(window, QStringLiteral("Qwerty Zxcv 1kg"));
    field->suggestButton()->click();
    IconPicker* picker = nullptr;
    // The picker opens by itself; the quantity "1kg" is dropped from the name it searches.
    ASSERT_TRUE(waitUntil([&] { return (picker = window.window->findChild<IconPicker*>()) != nullptr; }));
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("qwerty zxcv"));
    ASSERT_TRUE(waitUntil([&] { return picker->status() == QLatin1String("none"); }));

    // The sheet ends with the tapped icon, which the row hands on.
    picker->_show(QStringLiteral("done"), {QStringLiteral("kasro:box")});
    QTest::mouseClick(picker->grid()->tiles()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !values.isEmpty(); }));
    EXPECT_EQ(values, QStringList{QStringLiteral("kasro:box")});
}

}  // namespace
}  // namespace kasro
