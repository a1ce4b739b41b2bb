// The gallery tests' check that a widget leaves no English untranslated.
#include <QVBoxLayout>

#include "core/json.h"
#include "kit_fixture.h"
#include "support/translation.h"
#include "widgets/kit_text.h"
#include "widgets/tx.h"

namespace kasro {
namespace {

TEST(FullyTranslated, ListsOnlyWhatTheWidgetShowsWithoutAnEntry) {
    QWidget page;
    auto* box = new QVBoxLayout(&page);
    box->addWidget(new KitText(QStringLiteral("Products")));        // an entry
    box->addWidget(new KitText(QStringLiteral("Zebra crossing")));  // none
    box->addWidget(new Tx(QStringLiteral("{n} zebras waiting"), Json{{"n", 4}}));
    box->addWidget(new KitText(QStringLiteral("Cancel")));  // English in both languages by design
    auto* data = new KitText(QStringLiteral("Ahmed Traders"));
    data->setTranslated(false);
    box->addWidget(data);
    QWidget elsewhere;  // another widget alive at the same time: not this page's business
    auto* other = new KitText(QStringLiteral("Giraffe crossing"), {}, &elsewhere);
    page.show();

    const auto result = test::fullyTranslated(&page);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 text(s)"), std::string::npos) << message;
    EXPECT_NE(message.find("\"Zebra crossing\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"{n} zebras waiting\""), std::string::npos) << message;
    for (const char* absent : {"Products", "Cancel", "Ahmed", "Giraffe"})
        EXPECT_EQ(message.find(absent), std::string::npos) << absent;
    EXPECT_FALSE(Lang::instance().isUrdu());  // the language is put back
    EXPECT_EQ(other->shownText(), "Giraffe crossing");

    QWidget done;
    (new QVBoxLayout(&done))->addWidget(new KitText(QStringLiteral("Products")));
    EXPECT_TRUE(test::fullyTranslated(&done));
}

}  // namespace
}  // namespace kasro
