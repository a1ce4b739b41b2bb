// A row of tabs over a page's views: labels translated, the chosen one bold and underlined, the row
// scrolling sideways when it is wider than the page. The views are kept (their state survives).
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class QScrollArea;
class QStackedLayout;

namespace kasro {

class KitButton;

class _TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit _TabStrip(QWidget* parent = nullptr);
    // Adds a tab and its view (owned by the strip's stack).
    void add(const QString& label, QWidget* view);
    void setCurrent(int index);
    int current() const { return m_current; }
    int count() const { return int(m_labels.size()); }
    QStringList labels() const { return m_labels; }
    KitButton* tab(int index) const { return m_tabs.value(index); }
    QWidget* view(int index) const { return m_views.value(index); }
    QWidget* bar() const { return m_bar; }

private:
    void sync();
    QStringList m_labels;
    QList<KitButton*> m_tabs;
    QList<QWidget*> m_views;
    int m_current = 0;
    QWidget* m_bar;
    QWidget* m_row;
    QStackedLayout* m_stack;
};

}  // namespace kasro
