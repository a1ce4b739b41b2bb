// The extended floating button of narrow pages: icon and label on the primary colour, kept in the
// bottom-right corner of the widget it floats over.
#pragma once

#include <functional>

#include "widgets/kit_button.h"

namespace kasro {

class FloatingButton : public KitButton {
    Q_OBJECT
public:
    // Floats over `host` (its parent), 16 from its right and bottom edges.
    FloatingButton(const QString& label, const Icon& icon, std::function<void()> onPressed, QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

}  // namespace kasro
