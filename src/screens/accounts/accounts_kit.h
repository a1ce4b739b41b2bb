// The small pieces every accounts screen shares: the notice shown while an online shop's figures come
// from this device, the scrolling frame of a section, the money texts, the red rule for negative
// amounts, opening a full page, the money kind of an account, the plural label of a type, the head
// of the account dialogs and the days their date pickers offer.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"

class QVBoxLayout;

namespace kasro {

class IconGlyph;
class NoticeBox;
class Spinner;

// Icon and title (translated) on one line: the head of the account, voucher and loan dialogs.
class _DialogHead : public QWidget {
    Q_OBJECT
public:
    _DialogHead(const Icon& icon, ColorFn color, const QString& title, QWidget* parent = nullptr);
    void set(const Icon& icon, ColorFn color, const QString& title);
    KitText* titleText() const { return m_title; }
    IconGlyph* glyph() const { return m_icon; }

private:
    IconGlyph* m_icon;
    KitText* m_title;
};

// 1 January of the year ten years before today's: the first day the forms' date pickers offer.
QDate _firstPickDay();
// Today by the application's clock.
QDate _today();

// Shows the warning notice while AccountsApi::showingLocal() is true, nothing otherwise; follows the
// value as it changes, without a reload.
class _LocalNote : public QWidget {
    Q_OBJECT
public:
    explicit _LocalNote(QWidget* parent = nullptr);
    NoticeBox* box() const { return m_box; }

private:
    void sync();
    NoticeBox* m_box;
};

// The frame of one section: the local-figures notice, then the blocks stretched to the column's
// width (capped on narrow layouts), in a list that always scrolls, so that a short section can still
// be pulled down; a pull runs the refresh, its indicator stays until the refresh completes.
class _SectionList : public QScrollArea {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;
    _SectionList(const QList<QWidget*>& blocks, Refresh refresh, QWidget* parent = nullptr);
    _LocalNote* localNote() const { return m_note; }
    bool refreshing() const { return m_refreshing; }
    // The space under the last block: 20 on wide layouts, 96 on narrow ones.
    int bottomSpace() const;
    // What a pull does (tests call it to skip the drag).
    QCoro::Task<> pullToRefresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    Refresh m_refresh;
    _LocalNote* m_note;
    QWidget* m_inner;
    QVBoxLayout* m_col;
    Spinner* m_spinner;
    bool m_refreshing = false;
};

_SectionList* _sectionList(QWidget* context, const QList<QWidget*>& blocks, _SectionList::Refresh refresh);

// The shop's currency ("Rs" when the setting is empty).
QString _cur();
// The currency, a blank and the amount with thousands commas (2 decimals when there is a fraction);
// a value that is not a number counts as 0.
QString _money(const Json& value);
QString _money(double value);
// The theme's red for an amount shown below zero (Money::negative), else none (the caller keeps its colour).
std::optional<QColor> _redIfNegative(const Json& value);
// Opens the page as a new full page on the nearest page stack; completes when it closes.
QCoro::Task<> _push(QWidget* context, QWidget* page);
// "cash", "bank", or "" for an account that does not hold money.
QString moneyKindOf(const Json& account);
// The plural label of an account type ("asset" "Assets"...); any other text as it is.
QString typeLabel(const QString& type);

}  // namespace kasro
