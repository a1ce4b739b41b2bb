// The frame of a page: the kit's top bar over a body, on the page background. A page that is a
// PageFrame fills body() and overrides retranslate()/sync(), which run on every look change; with
// reloadOnData() its reload() also runs on every data change while it is shown.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kasro {

class PageTopBar;

class PageFrame : public QWidget {
    Q_OBJECT
public:
    explicit PageFrame(const QString& title, QWidget* parent = nullptr);
    PageTopBar* bar() const { return m_bar; }
    QString title() const { return m_title; }
    // Room under the top bar for the page's own content (it has no layout of its own).
    QWidget* body() const { return m_body; }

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
