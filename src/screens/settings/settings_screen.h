// The Settings page. Until the whole page is built its body holds, in one column under their
// headings, the cards that are ready: the low-stock level and the rooms and tables (owner or manager),
// the password change and the danger zone (everyone).
#pragma once

#include <QPointer>
#include <functional>

#include "widgets/page_frame.h"

class QScrollArea;
class QVBoxLayout;

namespace kasro {

class SectionHeader;

class SettingsScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
    // The headings shown, in order.
    QStringList headings() const;
    // The card under a heading, none when it is not shown.
    QWidget* card(const QString& heading) const;

protected:
    void sync() override;

private:
    struct Section {
        QString heading;
        std::function<bool()> shown;
        std::function<QWidget*()> make;
        SectionHeader* header = nullptr;
        QPointer<QWidget> card;
    };
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QList<Section> m_sections;
};

}  // namespace kasro
