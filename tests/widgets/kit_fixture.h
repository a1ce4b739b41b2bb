// Shared pieces of the widget kit tests: a window of a given width, language and theme switches.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "core/lang.h"
#include "core/theme.h"
#include "support/coro.h"
#include "support/manual_timers.h"
#include "widgets/feedback.h"
#include "widgets/kit_text.h"

namespace kasro::test {

inline void setLang(const QString& code) { runTask(Lang::instance().set(code)); }
inline void setTheme(const QString& id) { runTask(ThemeChoice::instance().set(id)); }

// How far an ink stands off its background: the ratio of their relative luminances (1 to 21).
inline double contrastOf(const QColor& a, const QColor& b) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto lum = [&](const QColor& c) {
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double x = lum(a);
    const double y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The texts under root, as drawn in window now, whose ink stands less than `least` off the colour
// behind them (the colour most of their box shows), each with its ratio. The painted quantities of
// the buttons given count as texts too.
inline QStringList faintTexts(QWidget* window, QWidget* root, QList<QAbstractButton*> painted = {},
                              double least = 3.0) {
    QApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QList<std::pair<QWidget*, QString>> texts;
    for (KitText* t : root->findChildren<KitText*>())
        if (t->isVisibleTo(window) && !t->shownText().trimmed().isEmpty()) texts.append({t, t->shownText()});
    for (QAbstractButton* b : painted)
        if (b->isVisibleTo(window)) texts.append({b, b->text()});
    QStringList faint;
    int checked = 0;
    for (const auto& [w, text] : texts) {
        const QRect box = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & image.rect();
        if (box.isEmpty()) continue;
        ++checked;
        QHash<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) ++counts[image.pixel(x, y)];
        QRgb back = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                back = it.key();
            }
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrastOf(QColor(it.key()), QColor(back)));
        if (best < least) faint << QStringLiteral("%1 (%2)").arg(text).arg(best, 0, 'f', 2);
    }
    // A root that shows no text on the window passes nothing: say so rather than answer "none faint".
    if (checked == 0) faint << QStringLiteral("no text shown to check");
    return faint;
}

// A top-level window with an AppFrame (toast and sheet host) holding one column.
struct KitWindow {
    explicit KitWindow(int width, int height = 700) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        column = new QVBoxLayout(page);
        frame = new AppFrame(page, window);
        outer->addWidget(frame);
        window->resize(width, height);
        window->show();
        QApplication::processEvents();
    }
    ~KitWindow() { delete window; }
    void add(QWidget* w) {
        column->addWidget(w);
        QApplication::processEvents();
    }
    QWidget* window;
    AppFrame* frame;
    QWidget* page;
    QVBoxLayout* column;
};

// Puts the app back in English and the default theme after each test.
// The kit's timers wait on the manual clock: a toast stays until the test moves the clock past it.
class KitTest : public ::testing::Test {
protected:
    void TearDown() override {
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
    }
    ManualTimers timers;
};

}  // namespace kasro::test
