// What the product form tests share: pressing and typing as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QList>
#include <QTest>
#include <QWidget>

#include "support/coro.h"
#include "widgets/choice_chip.h"

namespace kasro::test::product_form {

// A left click in the middle of a shown widget.
inline void press(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Focuses the field, selects what it holds and types over it.
inline void typeOver(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    pump(2);
}

inline ChoiceChip* chipLabelled(const QList<ChoiceChip*>& chips, const QString& label) {
    for (ChoiceChip* c : chips)
        if (c->text() == label) return c;
    return nullptr;
}

}  // namespace kasro::test::product_form
