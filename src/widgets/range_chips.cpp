/*
 * Builds the period chips, a tappable date field and a calendar sheet. RangeChipRow only draws
 * what showRange gives it (preset chips, a Custom chip, and a DayGridPanel under a dated custom
 * range) and reports taps through onPreset, onCustom and onPick. RangeChips and DayRangeChips fill
 * those callbacks in their constructors, turn taps into ranges for their owner's onChanged, and
 * redraw only when the value comes back through setValue. DateField pairs a DateBox, which paints
 * from the field's state at paint time, with a Clear button. pickDate puts a QCalendarWidget in an
 * app sheet and awaits the day tapped.
 */
#include "widgets/range_chips.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {
constexpr int kChipGap = 6;
}  // namespace

// ---- RangeChipRow

RangeChipRow::RangeChipRow(QWidget* parent) : QWidget(parent) {
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(8);
    auto* strip = new QWidget;
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kChipGap);
    // The Custom chip is made once and stays after the presets, which showRange inserts in front
    // of it.
    m_custom = new ChoiceChip(QString());
    m_custom->setCheckable(true);
    m_custom->setGlyph(QStringLiteral("date_range"));
    connect(m_custom, &QAbstractButton::clicked, this, [this] {
        // The chip checks itself on a tap; what it shows is the value's, not the tap's.
        m_custom->setChecked(!standard());
        // onCustom fires only from a preset; a tap while a custom range is current only restores
        // the check.
        if (standard() && onCustom) onCustom();
    });
    m_row->addWidget(m_custom);
    // The stretch keeps the chips to the left when the strip is wider than they are.
    m_row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(strip);
    // The scroll area makes its widget fill its background: the strip is wider than its chips, and
    // that fill showed as a grey band beside them.
    strip->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The height is fixed here, from a strip that holds only the Custom chip, and is not changed
    // when presets arrive.
    scroll->setFixedHeight(strip->sizeHint().height() + 2);
    // As with the strip, neither the viewport nor the area paints a background, so the row shows
    // what lies behind it.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    m_col->addWidget(scroll);
    onLangChanged(this, [this] { retranslate(); });
}

void RangeChipRow::showRange(const QStringList& presets, const Shown& value) {
    m_value = value;
    // An equal preset list keeps the existing chips and only rechecks them; any difference
    // rebuilds all of them.
    if (presets != m_presets) {
        // deleteLater lets a chip whose own clicked handler led here finish that handler before it
        // is freed.
        for (ChoiceChip* c : m_chips) c->deleteLater();
        m_chips.clear();
        m_presets = presets;
        for (int i = 0; i < presets.size(); ++i) {
            auto* chip = new ChoiceChip(QString());
            chip->setCheckable(true);
            // The handler captures the index, not the chip; the bounds check below covers m_chips
            // changing during onPreset.
            connect(chip, &QAbstractButton::clicked, this, [this, i] {
                if (onPreset) onPreset(i);
                // A tap on the chosen chip keeps it chosen until the owner says otherwise.
                if (i < m_chips.size()) m_chips[i]->setChecked(m_presets[i] == m_value.label);
            });
            // Inserting at i puts preset i before the Custom chip and the stretch.
            m_row->insertWidget(i, chip);
            m_chips << chip;
        }
    }
    // With presets "Today" and "This month" and the label "This month", only the second chip is
    // checked and Custom is not.
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setChecked(m_presets[i] == value.label);
    m_custom->setChecked(!standard());
    retranslate();

    // A custom value with an empty fromKey or toKey gets no grid.
    const bool gridShown = !standard() && !value.fromKey.isEmpty() && !value.toKey.isEmpty();
    if (!gridShown) {
        if (m_grid) {
            m_grid->hide();
            // The pointer is cleared here rather than on destruction, so a later showRange in the
            // same event already sees no grid.
            m_grid->deleteLater();
            m_grid = nullptr;
        }
        return;
    }
    if (m_grid) {
        // An existing grid only moves to the new range; value.view is used only when the grid is
        // created.
        m_grid->setRange(value.fromKey, value.toKey, value.anchor);
        return;
    }
    // The pick goes through onPick as it stands when the day is picked, so a callback set after
    // the grid exists still gets it.
    m_grid = new DayGridPanel(
        value.fromKey, value.toKey, value.anchor, value.view,
        [this](const QString& from, const QString& to, const std::optional<QString>& anchor, const QString& view) {
            if (onPick) onPick(from, to, anchor, view);
        });
    m_col->addWidget(m_grid);
}

void RangeChipRow::retranslate() {
    for (int i = 0; i < m_chips.size(); ++i) {
        // Presets are translated from their English labels on each call, so a language change
        // needs no rebuild.
        m_chips[i]->setText(kasro::tr(m_presets[i]));
        m_chips[i]->updateGeometry();
    }
    // While a custom range is current, the Custom chip shows the value's label as given, not
    // translated.
    m_custom->setText(standard() ? kasro::tr(QStringLiteral("Custom")) : m_value.label);
    // The text width changes the chip's size hint, so the row must lay it out again.
    m_custom->updateGeometry();
}

// ---- RangeChips

RangeChips::RangeChips(DateRangeChoice value, QList<DateRangeChoice> choices, OnChanged onChanged, QWidget* parent)
    : RangeChipRow(parent),
      m_value(std::move(value)),
      m_choices(std::move(choices)),
      m_onChanged(std::move(onChanged)) {
    onPreset = [this](int i) {
        // An index past the choices is ignored.
        if (i < m_choices.size() && m_onChanged) m_onChanged(m_choices[i]);
    };
    onCustom = [this] { _custom(); };
    onPick = [this](const QString& from, const QString& to, const std::optional<QString>& anchor, const QString& view) {
        if (m_onChanged) m_onChanged(DateRangeChoice::custom(from, to, anchor, view));
    };
    // The first sync builds the preset chips from the choices' labels.
    sync();
}

void RangeChips::setValue(const DateRangeChoice& value) {
    m_value = value;
    sync();
}

void RangeChips::_custom() {
    // Only from a preset: with a custom value already current, this does nothing.
    if (!standard()) return;
    // All time has no dates to start from, so this month's are used; any other preset gives a
    // custom range over its own from and to.
    const DateRangeChoice base = m_value.isAllTime ? DateRangeChoice::thisMonth() : m_value;
    if (m_onChanged) m_onChanged(DateRangeChoice::custom(Fmt::ymd(base.from), Fmt::ymd(base.to)));
}

void RangeChips::sync() {
    QStringList labels;
    for (const DateRangeChoice& c : m_choices) labels << c.label;
    // A preset counts as current by label, so a choice whose label matches a preset's shows as
    // that preset.
    showRange(labels, {m_value.label, m_value.fromYmd(), m_value.toYmd(), m_value.anchor, m_value.view});
}

// ---- DayRangeChips

DayRangeChips::DayRangeChips(DayRange value, QList<DayRange> ranges, OnChanged onChanged, QWidget* parent)
    : RangeChipRow(parent), m_value(std::move(value)), m_ranges(std::move(ranges)), m_onChanged(std::move(onChanged)) {
    onPreset = [this](int i) {
        if (i < m_ranges.size() && m_onChanged) m_onChanged(m_ranges[i]);
    };
    onCustom = [this] { _custom(); };
    onPick = [this](const QString& from, const QString& to, const std::optional<QString>& anchor, const QString& view) {
        if (m_onChanged) m_onChanged(DayRange::custom(from, to, anchor, view));
    };
    sync();
}

void DayRangeChips::setValue(const DayRange& value) {
    m_value = value;
    sync();
}

void DayRangeChips::_custom() {
    if (!standard()) return;
    // A preset without both dates falls back to this month, as All does above.
    const DayRange base = m_value.hasDates() ? m_value : DayRange::thisMonth();
    if (m_onChanged) m_onChanged(DayRange::custom(base.fromYmd(), base.toYmd()));
}

void DayRangeChips::sync() {
    QStringList labels;
    for (const DayRange& r : m_ranges) labels << r.label;
    showRange(labels, {m_value.label, m_value.fromYmd(), m_value.toYmd(), m_value.anchor, m_value.view});
}

// ---- DateField

// The field's frame: the app's input look, the icon, the date or the placeholder; a tap runs onTap.
class DateBox : public QAbstractButton {
public:
    explicit DateBox(DateField* field) : QAbstractButton(field), m_field(field) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(44);
        // The box's colours come from the theme at paint time, so a theme change only needs a
        // repaint.
        onThemeChanged(this, [this] { update(); });
    }
    QSize sizeHint() const override { return {220, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a 1 px pen on whole pixels and keeps the edge from being
        // clipped at the widget's border.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hasFocus() ? AppColors::teal700() : AppColors::line(), hasFocus() ? 1.5 : 1));
        p.setBrush(AppColors::panel());
        p.drawRoundedRect(box, 10, 10);
        const bool hasDate = m_field->m_value.has_value();
        paintIcon(p, QRectF(12, 0, 20, height()), m_field->m_icon, 20, AppColors::muted());
        // The text stops 8 px before a visible Clear button, else 12 px from the right; it starts
        // at 40, after a 12 px margin and the 20 px icon.
        const int right = m_field->m_clear->isVisible() ? m_field->m_clear->width() + 8 : 12;
        const QRect text(40, 0, width() - 40 - right, height());
        p.setFont(uiFont(14, hasDate ? 600 : 400));
        p.setPen(hasDate ? AppColors::ink() : AppColors::muted());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_field->shownText(), Qt::ElideRight, text.width()));
    }

private:
    DateField* m_field;
};

DateField::DateField(const QString& label, std::optional<QDate> value, std::function<void()> onTap,
                     std::function<void()> onClear, const QString& placeholder, const Icon& icon, QWidget* parent)
    : QWidget(parent), m_value(value), m_onClear(std::move(onClear)), m_placeholder(placeholder), m_icon(icon) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_label = new KitText(label, TextStyle{12, 600, 0, 0, &AppColors::inkSoft});
    col->addWidget(m_label);
    auto* box = new DateBox(this);
    m_box = box;
    connect(box, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    auto* row = new QHBoxLayout(box);
    // The right margin of 6 and the stretch before it put the Clear button at the box's right end.
    row->setContentsMargins(0, 0, 6, 0);
    row->addStretch(1);
    ButtonStyle clearLook = textButtonStyle(this);
    clearLook.minimumSize = {32, 32};
    clearLook.narrowMinHeight = 32;
    clearLook.paddingH = 4;
    clearLook.iconPx = 18;
    clearLook.foreground = &AppColors::muted;
    m_clear = new KitButton(QString(), QStringLiteral("close"), clearLook);
    m_clear->setOnPressed([this] {
        if (m_onClear) m_onClear();
    });
    row->addWidget(m_clear);
    col->addWidget(box);
    onLangChanged(this, [this] { m_clear->setToolTip(kasro::tr(QStringLiteral("Clear"))); });
    // The tooltip is set now and again on each language change.
    m_clear->setToolTip(kasro::tr(QStringLiteral("Clear")));
    sync();
}

void DateField::setValue(std::optional<QDate> value) {
    m_value = value;
    sync();
}

void DateField::setOnClear(std::function<void()> onClear) {
    m_onClear = std::move(onClear);
    sync();
}

QString DateField::shownText() const { return m_value ? Fmt::date(Fmt::ymd(*m_value)) : m_placeholder; }

void DateField::sync() {
    // Both a date and onClear are needed, so setOnClear calls sync to show or hide the button.
    m_clear->setVisible(m_value.has_value() && bool(m_onClear));
    // The box reads the value when it paints, so a new value only needs a repaint.
    m_box->update();
}

// ---- the date-picker sheet

namespace {

class DatePickBody : public QWidget {
public:
    DatePickBody(const DatePick& pick, AppSheet* sheet) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 12, 16, 16);
        col->setSpacing(10);
        auto* heading = new KitText(pick.heading, TextStyle{18, 700});
        heading->setTranslated(false);
        col->addWidget(heading);
        calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("datePicker"));
        calendar->setMinimumDate(pick.first);
        // A last date that is invalid or before first collapses to first, so the range is never
        // inverted and only first can be chosen.
        calendar->setMaximumDate(pick.last.isValid() && pick.last >= pick.first ? pick.last : pick.first);
        calendar->setSelectedDate(pick.initial);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(false);
        calendar->setMinimumHeight(300);
        col->addWidget(calendar);
        // A click or an activation (Enter) closes the sheet with that day; invalid days and a
        // missing sheet are ignored.
        auto done = [sheet](QDate day) {
            if (sheet && day.isValid()) sheet->closeWith(day);
        };
        connect(calendar, &QCalendarWidget::clicked, this, done);
        connect(calendar, &QCalendarWidget::activated, this, done);
    }
    QCalendarWidget* calendar;
};

}  // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePick pick) {
    // The sheet calls build with itself, so the body can close it with the chosen day.
    std::function<QWidget*(AppSheet*)> build = [pick](AppSheet* sheet) -> QWidget* {
        return new DatePickBody(pick, sheet);
    };
    auto opening = showAppSheet<QDate>(context, build, SheetOptions{.maxWidth = 420, .showDragHandle = true});
    co_return co_await std::move(opening);
}

DatePick expiryPick(const std::optional<QDate>& current) {
    const QDate today = DateRangeChoice::_today();
    // A current date before today, or none, starts the calendar 365 days after today; one at or
    // after today is kept.
    const QDate start = current && current->isValid() && *current >= today ? *current : today.addDays(365);
    // In DatePick order: initial, first, last, heading.
    return {start, today, QDate(today.year() + 20, 1, 1), QStringLiteral("Expiry date")};
}

QCoro::Task<std::optional<QDate>> pickExpiryDate(QWidget* context, std::optional<QDate> current) {
    auto picking = pickDate(context, expiryPick(current));
    co_return co_await std::move(picking);
}

}  // namespace kasro
