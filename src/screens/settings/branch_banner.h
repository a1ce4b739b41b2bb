// The strip shown while working in a branch for the main shop, or in a closed branch.
#pragma once

#include <QWidget>

namespace kasro {

class KitButton;
class KitText;

class BranchBanner : public QWidget {
    Q_OBJECT
public:
    explicit BranchBanner(bool safeTop = false, QWidget* parent = nullptr);
    // The signed-in shop is a branch worked in for the main shop, or a closed branch.
    static bool shows();
    KitText* text() const { return m_text; }
    KitButton* backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    KitText* m_text;
    KitButton* m_back;
};

}  // namespace kasro
