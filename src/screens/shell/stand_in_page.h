// A page that is not built yet: its top bar and a short note. The area's own page replaces it.
#pragma once

#include <QWidget>

namespace kasro {

class KitText;
class PageTopBar;

class StandInPage : public QWidget {
    Q_OBJECT
public:
    explicit StandInPage(const QString& title, QWidget* parent = nullptr);
    PageTopBar* bar() const { return m_bar; }
    QString title() const { return m_title; }
    // Room under the top bar for the page's own content.
    QWidget* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    PageTopBar* m_bar;
    QWidget* m_body;
};

}  // namespace kasro
