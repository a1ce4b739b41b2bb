// Steps on the window's newest open sheet or confirmation: whether it shows a text, and pressing
// its button of a label.
#pragma once

#include <QTest>

#include "screens/shell/shell_fixture.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro::test {

inline AppSheet* newestSheet(QWidget* window) {
    AppSheet* top = nullptr;
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished()) top = s;
    return top;
}

// Whether the newest sheet shows a text holding `part`.
inline bool sheetShows(QWidget* window, const QString& part) {
    AppSheet* s = newestSheet(window);
    if (!s) return false;
    for (KitText* t : s->findChildren<KitText*>())
        if (t->text().contains(part)) return true;
    return false;
}

// Waits for the newest sheet to offer a button of that label and presses it.
inline bool pressInSheet(QWidget* window, const QString& label) {
    KitButton* found = nullptr;
    waitUntil([&] {
        if (AppSheet* s = newestSheet(window))
            for (KitButton* b : s->findChildren<KitButton*>())
                if (b->label() == label && b->isVisible()) found = b;
        return found != nullptr;
    });
    if (!found) return false;
    QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
    pump(5);
    return true;
}

}  // namespace kasro::test
