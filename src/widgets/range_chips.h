// The chips that choose a period (RangeChips for DateRangeChoice, DayRangeChips for DayRange, both
// on one chip row with the day grid under a custom range), the tappable date field (DateField)
// and the date-picker sheet (pickDate, pickExpiryDate).
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/day_grid.h"
#include "widgets/day_range.h"
#include "widgets/fonts.h"

class QHBoxLayout;
class QVBoxLayout;

namespace kasro {

class ChoiceChip;
class KitButton;
class KitText;

// One row of chips for the presets and the Custom chip, scrolling sideways, aligned to the left,
// 6 apart; a day grid under it while a dated custom range is current. It shows what it is given
// and reports taps; the typed rows below turn them into ranges.
class RangeChipRow : public QWidget {
    Q_OBJECT
public:
    struct Shown {
        QString label;
        QString fromKey;  // "" without dates
        QString toKey;
        std::optional<QString> anchor;
        std::optional<QString> view;
    };
    explicit RangeChipRow(QWidget* parent = nullptr);

    // The presets' English labels and the current value.
    void showRange(const QStringList& presets, const Shown& value);

    // A preset counts as current when its label equals the value's.
    bool standard() const { return m_presets.contains(m_value.label); }
    const QList<ChoiceChip*>& presetChips() const { return m_chips; }
    ChoiceChip* customChip() const { return m_custom; }
    DayGridPanel* grid() const { return m_grid; }

    std::function<void(int index)> onPreset;
    std::function<void()> onCustom;  // the Custom chip tapped while a preset is current
    DayGridPanel::OnPick onPick;

private:
    void retranslate();
    QHBoxLayout* m_row;
    QVBoxLayout* m_col;
    QList<ChoiceChip*> m_chips;
    ChoiceChip* m_custom;
    QPointer<DayGridPanel> m_grid;
    QStringList m_presets;
    Shown m_value;
};

// The chips of DateRangeChoice (the history screens). The owner stores what onChanged reports and
// pushes it back with setValue.
class RangeChips : public RangeChipRow {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const DateRangeChoice&)>;
    RangeChips(DateRangeChoice value, QList<DateRangeChoice> choices, OnChanged onChanged, QWidget* parent = nullptr);
    void setValue(const DateRangeChoice& value);
    const DateRangeChoice& value() const { return m_value; }
    // Custom from a standard choice: the dates shown (All gives this month), no anchor, no view.
    void _custom();

private:
    void sync();
    DateRangeChoice m_value;
    QList<DateRangeChoice> m_choices;
    OnChanged m_onChanged;
};

// The chips of DayRange (the stock and purchase lists); same row, its own All.
class DayRangeChips : public RangeChipRow {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const DayRange&)>;
    DayRangeChips(DayRange value, QList<DayRange> ranges, OnChanged onChanged, QWidget* parent = nullptr);
    void setValue(const DayRange& value);
    const DayRange& value() const { return m_value; }
    // Custom from a preset: its dates when it has both, else this month's.
    void _custom();

private:
    void sync();
    DayRange m_value;
    QList<DayRange> m_ranges;
    OnChanged m_onChanged;
};

// A tappable field showing a chosen date: the label (translated), a leading icon, the date as
// "05 Mar 2025" or the placeholder (as given), and Clear only when there is a date and onClear.
class DateField : public QWidget {
    Q_OBJECT
public:
    DateField(const QString& label, std::optional<QDate> value, std::function<void()> onTap,
              std::function<void()> onClear = {}, const QString& placeholder = QStringLiteral("Choose"),
              const Icon& icon = QStringLiteral("calendar_today"), QWidget* parent = nullptr);
    void setValue(std::optional<QDate> value);
    std::optional<QDate> value() const { return m_value; }
    void setOnClear(std::function<void()> onClear);
    // What the field shows in place of the date.
    QString shownText() const;
    QWidget* box() const { return m_box; }
    KitButton* clearButton() const { return m_clear; }
    KitText* labelText() const { return m_label; }

private:
    void sync();
    KitText* m_label;
    QWidget* m_box;
    KitButton* m_clear;
    std::optional<QDate> m_value;
    std::function<void()> m_onClear;
    QString m_placeholder;
    Icon m_icon;
    friend class DateBox;
};

struct DatePick {
    QDate initial;
    QDate first;
    QDate last;
    QString heading;  // shown as given
};

// The date-picker sheet: a calendar in the app's sheet, opened and awaited; a day tapped (or Enter)
// is the answer, a dismissed sheet none.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePick pick);
// The expiry-date picker: starts at the given date, or at today + 365 when none or past; today up to
// 1 January of today's year + 20; heading "Expiry date".
QCoro::Task<std::optional<QDate>> pickExpiryDate(QWidget* context, std::optional<QDate> current);
// Its opening values for a given expiry (pickExpiryDate shows these).
DatePick expiryPick(const std::optional<QDate>& current);

}  // namespace kasro
