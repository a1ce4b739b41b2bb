// Moving this device into another shop of the chain, which the branches page, the branch banner and
// the shop switcher offer, and the few pieces they share for it.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include "core/json.h"

namespace kasro {

class KitButton;
class KitText;
class Spinner;

// While busy, a small spinner stands in the button's icon place (the label stays); else the icon.
void spinInIconPlace(KitButton* button, Spinner* spinner, const QString& icon, bool busy);

// Moves this device into the shop with that id: asks "Open {name}?", shows the working dialog over
// the window, switches the signed-in shop, then brings the whole window back to the home tab. True
// when the device now works in that shop; every failure is shown as a toast.
QCoro::Task<bool> openShop(QWidget* context, qint64 id, QString name);

// The main shop, then its branches, from a "/branches" answer (rows that are not records dropped).
Json chainShops(const Json& answer);

// The dialog shown while the device moves to another shop; it cannot be dismissed.
class _Working : public QWidget {
    Q_OBJECT
public:
    explicit _Working(const QString& name, QWidget* parent = nullptr);
    KitText* titleText() const { return m_title; }

private:
    KitText* m_title;
};

}  // namespace kasro
