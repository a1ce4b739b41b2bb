// The stock screen kit: what the product, stock, purchase and people screens share. The data
// request with its error toast (apiCall), the app's sheet with a drag handle (showSheet, SheetBody),
// the numbered live list (LiveList), the input filters and list insets, the expiry tone, and the row
// views TwoLine, TotalBar, FilterChipsRow and MoveTile. The pure texts (numOf, numText, rateText,
// dayText, expiryLabel, daysLeftOf) are in core/stock_text.h; the date ranges and the date field in
// widgets/range_chips.h.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "core/json.h"
#include "core/stock_text.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/paged.h"
#include "widgets/tone.h"

class QHBoxLayout;
class QLineEdit;
class QValidator;

namespace kasro {

class AppCard;
class ChoiceChip;
class EmptyState;

// ---- the data request

namespace detail {
inline bool isNoAnswer(const Json& answer) { return answer.is_null(); }
template <class U>
bool isNoAnswer(const std::optional<U>& answer) {
    return !answer.has_value();
}
template <class T>
bool isNoAnswer(const T&) {
    return false;
}
}  // namespace detail

// Runs the request; its answer, or none when it failed or answered none. A failure shows an error
// toast (the ApiException's message, else the general sentence) while the context is still there;
// nothing is rethrown. Callers hold no state change before the answer.
template <class T>
QCoro::Task<std::optional<T>> apiCall(QWidget* context, std::function<QCoro::Task<T>()> request) {
    QPointer<QWidget> guard(context);
    std::exception_ptr failure;
    std::optional<T> answer;
    try {
        QCoro::Task<T> running = request();
        answer.emplace(co_await std::move(running));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (guard && dataChangesReach(guard)) showToast(guard, errorMessage(failure), {.error = true});
        co_return std::nullopt;
    }
    if (detail::isNoAnswer(*answer)) co_return std::nullopt;
    co_return answer;
}

// ---- sheets

// The app's sheet with the drag handle shown; the value it is closed with, none when dismissed.
template <class T>
QCoro::Task<std::optional<T>> showSheet(QWidget* context, std::function<QWidget*(AppSheet*)> builder) {
    return showAppSheet<T>(context, std::move(builder), SheetOptions{.showDragHandle = true});
}

// The body of a form sheet: its title (translated, large) over the children stretched to the full
// width, scrolling when taller than the room it gets; only as tall as it needs.
class SheetBody : public QScrollArea {
    Q_OBJECT
public:
    SheetBody(const QString& title, const QList<QWidget*>& children, QWidget* parent = nullptr);
    KitText* titleText() const { return m_title; }
    QSize sizeHint() const override;

private:
    KitText* m_title;
};

// ---- numbers typed into fields

// numOf of the field's text.
double numOf(const QLineEdit* edit);
// Typing filters, made once: digits and the point; digits, the point and the minus. They pass
// characters, not their order (numOf reads what they let through).
const QValidator* decimalInput();
const QValidator* signedDecimalInput();

// The insets of a list under a floating button: 12, 8, 12 and 150 at the bottom.
QMargins fabListPadding(const QWidget* context);

// ---- expiry

// none neutral, below 0 bad, 0 up to the alert days warn, beyond ok.
Tone expiryTone(std::optional<qint64> daysLeft, qint64 alertDays);
// Against the shop's alert days (Session::expiryAlertDays).
Tone expiryTone(std::optional<qint64> daysLeft);

// ---- rows

// A bold title line (translated, one line, cut), a muted subtitle (translated, up to two lines,
// hidden when empty) and an optional trailing view on the right.
class TwoLine : public QWidget {
    Q_OBJECT
public:
    TwoLine(const QString& title, const QString& subtitle, QWidget* trailing = nullptr, ColorFn titleColor = {},
            QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // Data (names, numbers) shown as given.
    void setTranslated(bool title, bool subtitle);
    KitText* titleText() const { return m_title; }
    KitText* subtitleText() const { return m_subtitle; }
    QWidget* trailing() const { return m_trailing; }

    // The same look painted into a list row (texts as they are to show).
    struct Lines {
        QString title;
        QString subtitle;
        QString trailing;
        QColor titleColor;
        QColor trailingColor;
    };
    static int paintedHeight(const Lines& lines, int width);
    static void paint(QPainter& painter, const QRect& rect, const Lines& lines);

private:
    KitText* m_title;
    KitText* m_subtitle;
    QWidget* m_trailing;
};

// A coloured card: the label (translated, bold, taking the free width) and the value (as given,
// bolder, right). Teal50 with a teal800 value unless told otherwise.
class TotalBar : public QWidget {
    Q_OBJECT
public:
    TotalBar(const QString& label, const QString& value, ColorFn background = {}, ColorFn valueColor = {},
             QWidget* parent = nullptr);
    void setValue(const QString& value);
    KitText* labelText() const { return m_label; }
    KitText* valueText() const { return m_value; }
    AppCard* card() const { return m_card; }

private:
    AppCard* m_card;
    KitText* m_label;
    KitText* m_value;
};

// A sideways-scrolling row of choice chips in the options' order, labels translated; the chip of
// the selected key is chosen (none when no key matches). A tap reports its key, also the chosen one.
class FilterChipsRow : public QWidget {
    Q_OBJECT
public:
    using Options = QList<QPair<QString, QString>>;  // key, English label
    FilterChipsRow(Options options, QString selected, std::function<void(const QString& key)> onSelected,
                   QWidget* parent = nullptr);
    void setSelected(const QString& key);
    // New labels for the same keys, in the same order (counts shown in the labels).
    void setOptions(Options options);
    QString selected() const { return m_selected; }
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    ChoiceChip* chip(const QString& key) const;

private:
    void sync();
    Options m_options;
    QString m_selected;
    std::function<void(const QString&)> m_onSelected;
    QList<ChoiceChip*> m_chips;
};

// One stock move: a card with TwoLine (the product's name, or the reason inside one product's
// page), the reason, day, batch and reference under it, and the signed change on the right.
class MoveTile : public QWidget {
    Q_OBJECT
public:
    MoveTile(const Json& move, bool showName, QWidget* parent = nullptr);
    TwoLine* line() const { return m_line; }
    KitText* changeText() const { return m_change; }

    // What the tile shows, in the current language.
    static TwoLine::Lines linesOf(const Json& move, bool showName);
    static QString title(const Json& move, bool showName);
    static QString subtitle(const Json& move, bool showName);
    // "+5", "-3", "0".
    static QString change(const Json& move);
    // teal800 from 0 up, redInk below.
    static QColor changeColor(const Json& move);
    // The same tile painted as a row of a list.
    static RowPainter painter(bool showName);

private:
    TwoLine* m_line;
    KitText* m_change;
};

// ---- the live list

struct LiveListOptions {
    Icon emptyIcon = QStringLiteral("local_offer");
    QString emptyTitle{};    // translated
    QString emptyMessage{};  // translated; empty for none
    QMargins padding{12, 12, 12, 96};
    std::function<void(const Json& row, int index)> onTap{};
};

// A numbered list of records that loads once and reloads quietly on every data change (LiveView):
// the header first (also over the empty state), then the rows painted as numbered cards (a number
// column as wide as the count needs), or the empty state. Rows are painted, never widgets.
class LiveList : public QWidget {
    Q_OBJECT
public:
    // Answers the records (a list; anything else is no rows).
    using Loader = std::function<QCoro::Task<Json>()>;
    LiveList(Loader loader, RowPainter painter, QWidget* header, LiveListOptions options, QWidget* parent = nullptr);

    // Called with the records of every answer (the header's figures).
    void setOnData(std::function<void(const Json& rows)> fn) { m_onData = std::move(fn); }
    // The loader of the next load (a new filter); reload() runs it.
    void setLoader(Loader loader);
    // A quiet reload (no spinner), as on a data change.
    QCoro::Task<> reload();

    LiveView<Json>* view() const { return m_view; }
    RowList* list() const { return m_list; }
    QWidget* header() const { return m_header; }
    EmptyState* emptyState() const { return m_empty; }
    const Json& rows() const { return *m_rows; }
    // The number column's width for the rows shown.
    double serialW() const;

private:
    void apply(const Json& answer);

    RowPainter m_painter;
    LiveListOptions m_options;
    RowList* m_list;
    LiveView<Json>* m_view;
    QWidget* m_header;
    QWidget* m_emptyBox;
    EmptyState* m_empty;
    // The view's own answer when it is a list of records (as it nearly always is), else the records
    // picked out of it into m_picked: 5,000 rows are not copied on every reload.
    const Json* m_rows = &m_picked;
    Json m_picked = Json::array();
    std::vector<int> m_heights;
    int m_heightsWidth = -1;
    std::function<void(const Json&)> m_onData;
};

}  // namespace kasro
