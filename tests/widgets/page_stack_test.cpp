// The page host: pushing, awaiting a page's value, closing from inside, and the stack laid over a
// window that has none.
#include "widgets/page_stack.h"

#include <QTest>

#include "kit_fixture.h"
#include "widgets/kit_text.h"

namespace kasro {
namespace {

using test::settle;

// Filled in by openAndKeep. done stays false while the page is still on the stack, and value is an
// invalid QVariant when the page ends with no value.
struct Awaited {
    bool done = false;
    QVariant value;
};

// Starts the open task and awaits it. Control goes back to the test at the first suspension, so
// the test can drive the stack while the wait is pending. The Awaited must outlive the coroutine,
// which writes into it when the page closes.
QCoro::Task<> openAndKeep(PageStack* stack, QWidget* page, Awaited* out) {
    QCoro::Task<QVariant> opening = stack->open(page);
    out->value = co_await std::move(opening);
    out->done = true;
}

// The stack starts at depth 1 with its first page. Opening a page hides the first page and shows
// the new one.
TEST(PageStack, OpenCompletesWithTheValueThePageClosesWith) {
    test::KitWindow window(800, 600);
    auto* stack = new PageStack(new KitText(QStringLiteral("Home")));
    window.add(stack);
    EXPECT_EQ(stack->depth(), 1);

    auto* page = new QWidget;
    auto* inner = new QWidget(page);
    Awaited a;
    openAndKeep(stack, page, &a);
    settle();
    EXPECT_EQ(stack->top(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(stack->first()->isVisible());
    EXPECT_FALSE(a.done);

    // A child of the page closes it with a value.
    EXPECT_TRUE(PageStack::closePage(inner, QStringLiteral("picked")));
    settle();
    EXPECT_TRUE(a.done);
    EXPECT_EQ(a.value.toString(), "picked");
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_TRUE(stack->first()->isVisible());
    // closePage returns false for the first page. pop at depth 1 also leaves the stack at depth 1.
    EXPECT_FALSE(PageStack::closePage(stack->first()));  // the first page never closes
    stack->pop();
    EXPECT_EQ(stack->depth(), 1);
}

// Three pages sit over the first, so the depth is 4. Closing pb with 5 also closes the page above
// it. That page's wait ends with an invalid value, while pa stays on top and keeps waiting until
// popToFirst ends it with no value.
TEST(PageStack, ClosingAPageClosesThoseAboveItAndPopToFirstClosesAll) {
    test::KitWindow window(800, 600);
    auto* stack = new PageStack(new QWidget);
    window.add(stack);
    Awaited a, b, c;
    auto* pa = new QWidget;
    auto* pb = new QWidget;
    openAndKeep(stack, pa, &a);
    openAndKeep(stack, pb, &b);
    openAndKeep(stack, new QWidget, &c);
    EXPECT_EQ(stack->depth(), 4);

    EXPECT_TRUE(stack->close(pb, 5));
    settle();
    EXPECT_TRUE(b.done && c.done);
    EXPECT_EQ(b.value.toInt(), 5);
    EXPECT_FALSE(c.value.isValid());
    EXPECT_EQ(stack->top(), pa);
    EXPECT_FALSE(a.done);

    openAndKeep(stack, new QWidget, &b);
    stack->popToFirst();
    settle();
    EXPECT_TRUE(a.done);
    EXPECT_FALSE(a.value.isValid());
    EXPECT_EQ(stack->depth(), 1);
}

// Deleting a pushed page from outside ends its wait with no value and drops it from the stack.
// Deleting the whole stack ends every pending wait the same way.
TEST(PageStack, APageDeletedElsewhereOrAStackGoneEndsTheWaitWithNone) {
    test::KitWindow window(800, 600);
    auto* stack = new PageStack(new QWidget);
    window.add(stack);
    auto* page = new QWidget;
    Awaited a;
    openAndKeep(stack, page, &a);
    delete page;
    settle();
    EXPECT_TRUE(a.done);
    EXPECT_FALSE(a.value.isValid());
    EXPECT_EQ(stack->depth(), 1);

    Awaited b;
    openAndKeep(stack, new QWidget, &b);
    delete stack;
    settle();
    EXPECT_TRUE(b.done);
    EXPECT_FALSE(b.value.isValid());
}

// A widget outside any stack gets null from PageStack::of. forContext instead makes an overlay
// stack on the window frame that follows the frame's size through a resize. The QPointer shows
// that the overlay is deleted once its last page closes.
TEST(PageStack, WithoutAStackAPageCoversTheWindowUntilItCloses) {
    test::KitWindow window(800, 600);
    auto* button = new QWidget;
    window.add(button);
    EXPECT_EQ(PageStack::of(button), nullptr);
    PageStack* stack = PageStack::forContext(button);
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->isOverlay());
    EXPECT_EQ(stack->parentWidget(), window.frame);
    QPointer<PageStack> guard(stack);
    auto* page = new QWidget;
    Awaited a;
    openAndKeep(stack, page, &a);
    settle();
    EXPECT_EQ(stack->geometry(), window.frame->rect());
    window.window->resize(700, 500);
    settle();
    EXPECT_EQ(stack->geometry(), window.frame->rect());
    // A page opened from inside the pushed page lands on the same stack.
    EXPECT_EQ(PageStack::forContext(page), stack);

    PageStack::closePage(page, true);
    settle();
    EXPECT_TRUE(a.done);
    EXPECT_TRUE(a.value.toBool());
    EXPECT_TRUE(guard.isNull());  // gone with its last page
}

}  // namespace
}  // namespace kasro
