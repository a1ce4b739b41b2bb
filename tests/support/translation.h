// Checking that a widget shows no English left untranslated in Roman Urdu.
//
// Every screen's gallery test calls it on the screen it renders:
//     EXPECT_TRUE(test::fullyTranslated(screen));
// It switches the app from English to Roman Urdu (the whole tree retranslates), renders the widget,
// and fails listing every English text that kasro::tr was asked for on the way, found no entry for,
// and that the widget shows. Add those entries to the translation tables with the screen (an entry
// may give the text itself, for words Roman Urdu uses as they are). Data (names, amounts, numbers)
// is shown without tr (KitText::setTranslated(false)) and is never listed; "Cancel" and "Save" have
// no entry on purpose and are never listed either.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include "core/lang.h"
#include "core/tr.h"
#include "support/coro.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/tx.h"

namespace kasro::test {

namespace detail {

// Every text the widget and its children show, as shown.
inline QStringList shownTexts(QWidget* widget) {
    QList<QWidget*> all = widget->findChildren<QWidget*>();
    all.prepend(widget);
    QStringList out;
    for (QWidget* w : all) {
        if (auto* t = qobject_cast<KitText*>(w)) out << t->shownText();
        if (auto* t = qobject_cast<Tx*>(w)) out << t->fullText();
        if (auto* b = qobject_cast<KitButton*>(w)) out << b->shownLabel();
        if (auto* p = qobject_cast<Pill*>(w)) out << p->shownText();
        if (auto* r = qobject_cast<RequiredLabel*>(w)) out << r->text();
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
        out << w->toolTip() << w->windowTitle();
    }
    out.removeAll(QString());
    return out;
}

// Whether an English text, its placeholders filled with anything, is among the shown texts.
inline bool isShown(const QString& english, const QStringList& shown) {
    QString pattern = QRegularExpression::escape(english);
    pattern.replace(QRegularExpression(QStringLiteral("\\\\\\{\\w+\\\\\\}")), QStringLiteral(".*"));
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    return std::any_of(shown.cbegin(), shown.cend(), [&](const QString& s) { return re.match(s).hasMatch(); });
}

}  // namespace detail

inline ::testing::AssertionResult fullyTranslated(QWidget* widget) {
    const QString before = Lang::instance().code();
    i18n::recordMisses(true);
    // From English into Roman Urdu, so that every text is asked for again.
    runTask(Lang::instance().set(QStringLiteral("en")));
    runTask(Lang::instance().set(QStringLiteral("ur")));
    QApplication::processEvents();
    (void)widget->grab();  // texts asked for while painting count too
    const QStringList asked = i18n::recordedMisses();
    i18n::recordMisses(false);
    const QStringList shown = detail::shownTexts(widget);
    runTask(Lang::instance().set(before));

    QStringList missing;
    for (const QString& text : asked)
        if (text != QLatin1String("Cancel") && text != QLatin1String("Save") && detail::isShown(text, shown))
            missing << text;
    if (missing.isEmpty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << missing.size() << " text(s) without a Roman Urdu entry:";
    for (const QString& text : missing) failure << "\n  \"" << text.toStdString() << "\"";
    return failure;
}

}  // namespace kasro::test
