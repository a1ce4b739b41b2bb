// A test session with a book of bills over memory and a shown window for the selling sheets.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QTest>
#include <cmath>
#include <memory>

#include "core/clock.h"
#include "sync/bill_book.h"
#include "sync/session_fixture.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_text.h"

namespace kasro::test {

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
    for (const auto& [w, text] : texts) {
        const QRect box = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & image.rect();
        if (box.isEmpty()) continue;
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
    return faint;
}

class SellingTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 6, 14), QTime(9, 7, 33)));
        book = std::make_unique<BillBook>(
            BillBook::Hooks{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                            [](QString) -> QCoro::Task<> { co_return; }, [] { return QStringLiteral("7"); }});
        runTask(book->load());
        window = std::make_unique<KitWindow>(1280, 800);
    }
    void TearDown() override {
        window.reset();
        settle();
        book.reset();
        Clock::reset();
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
        SessionTest::TearDown();
    }

    void settings(const Session::Settings& map) { runTask(session().saveSettings(map)); }
    QWidget* context() const { return window->page; }
    // The content of the open sheet of that type, none when no such sheet is open.
    template <class T>
    T* openSheet() const {
        settle();
        for (T* found : window->window->findChildren<T*>()) {
            auto* sheet = findAncestor<AppSheet>(found);
            if (sheet && !sheet->isFinished()) return found;
        }
        return nullptr;
    }
    QString toast() const {
        Toast* t = window->frame->currentToast();
        return t ? t->message() : QString();
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    static Json product(const char* uid, const char* name, double stock, double price = 50) {
        return Json{{"uid", uid}, {"name", name}, {"stock", stock}, {"price", price}};
    }
    // A bill with one line of tea, open in the book.
    Bill billWithTea() {
        Bill bill = book->current();
        bill->add(product("tea", "Tea", 100));
        return bill;
    }

    std::unique_ptr<BillBook> book;
    std::unique_ptr<KitWindow> window;
};

}  // namespace kasro::test
