// Where the figures of the accounts screens lead: an account row opens that account's ledger as a
// page of its own; a tappable row of the statements and overview cards.
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/tone.h"

namespace kasro {

// Opens the ledger of the row's "id" (a whole number) over the page; completes when it closes.
QCoro::Task<> _openLedger(QWidget* context, Json row);

// A text of data (names, amounts, dates): shown as given, never looked up for translation.
KitText* _dataText(const QString& text, TextStyle style);

class StatTile;
// A figure tile whose value is data: never looked up for translation, also when built anew on a
// change of language.
StatTile* _statTile(const Icon& icon, const QString& value, const QString& label, const QString& sub, Tone tone,
                    ColorFn valueColor = {}, std::function<void()> onTap = {});

// A plain row that runs its action on a click (pointing hand while it can).
class _TapRow : public QWidget {
    Q_OBJECT
public:
    explicit _TapRow(std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool tappable() const { return bool(m_onTap); }
    void tap() {
        if (m_onTap) m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

}  // namespace kasro
