// The frame of a page: the kit's top bar over a body, on the page background. A page that is a
// PageFrame fills body() and overrides retranslate()/sync(), which run on every look change; with
// reloadOnData() its reload() also runs on every data change while it is shown.
#pragma once

#include <QMargins>
#include <QScrollArea>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace kasro {

class PageTopBar;

// A page's scrolling column: the content centred and at most maxWidth wide (0: the kit's content
// width), inside the page's insets, over the page background. With onPull, pulling it down from its
// top and letting go runs onPull (pull_refresh.h).
class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    ScrollColumn(int maxWidth, QMargins insets, std::function<void()> onPull = {}, QWidget* parent = nullptr);
    // The column to fill; a stretch under it keeps short content at the top.
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

class PageFrame : public QWidget {
    Q_OBJECT
public:
    explicit PageFrame(const QString& title, QWidget* parent = nullptr);
    PageTopBar* bar() const { return m_bar; }
    QString title() const { return m_title; }
    // Room under the top bar for the page's own content (it has no layout of its own).
    QWidget* body() const { return m_body; }
    // The page's scrolling column (see ScrollColumn); the caller places it, in body() or in a view.
    static ScrollColumn* scrollColumn(int maxWidth = 0, QMargins insets = {16, 16, 16, 24},
                                      std::function<void()> onPull = {});

protected:
    // Texts the kit does not translate itself; called on every language or theme change.
    virtual void retranslate() {}
    // Pushes the page's state into its widgets; called on every language or theme change.
    virtual void sync() {}
    // Fetches the page's data again; called on a data change once reloadOnData() was called.
    virtual void reload() {}
    // Turns on reload() on every data change (async_view.h's onDataChanged).
    void reloadOnData();
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    PageTopBar* m_bar;
    QWidget* m_body;
    bool m_reloads = false;
};

}  // namespace kasro
