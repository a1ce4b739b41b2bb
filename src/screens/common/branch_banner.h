// The strip shown while the owner works in a branch for the main shop, or while the signed-in branch
// is closed; "Back to main shop" moves the device home again.
#pragma once

#include <QCoroTask>
#include <QWidget>

namespace kasro {

class KitButton;
class KitText;
class Spinner;

class BranchBanner : public QWidget {
    Q_OBJECT
public:
    explicit BranchBanner(bool safeTop = false, QWidget* parent = nullptr);
    // The signed-in shop is a branch worked in for the main shop, or a closed branch.
    static bool shows();
    KitText* actingText() const { return m_acting; }
    KitText* closedText() const { return m_closed; }
    KitButton* backButton() const { return m_back; }
    bool busy() const { return m_busy; }
    // Back to the main shop through openShop; busy meanwhile.
    QCoro::Task<> _back();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void setBusy(bool on);
    KitText* m_acting;
    KitText* m_closed;
    KitButton* m_back;
    Spinner* m_spinner;
    bool m_busy = false;
};

}  // namespace kasro
