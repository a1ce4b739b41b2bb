// Shared pieces of the widget kit tests: a window of a given width, language and theme switches.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "core/lang.h"
#include "core/theme.h"
#include "support/coro.h"
#include "widgets/feedback.h"
#include "widgets/kit_timer.h"

namespace kasro::test {

inline void setLang(const QString& code) { runTask(Lang::instance().set(code)); }
inline void setTheme(const QString& id) { runTask(ThemeChoice::instance().set(id)); }

// The kit's toast and debounce timers on a clock the test moves on itself, so that no test waits in
// real time; back on Qt's clock when it goes.
struct ManualTimers {
    ManualTimers() { KitTimer::setManualClock(true); }
    ~ManualTimers() { KitTimer::setManualClock(false); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;
    // Moves the clock on, firing what falls due, then handles what the timeouts posted.
    void advance(int ms) {
        KitTimer::advance(ms);
        QApplication::processEvents();
    }
};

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
class KitTest : public ::testing::Test {
protected:
    void TearDown() override {
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
    }
};

}  // namespace kasro::test
