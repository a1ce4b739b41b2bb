// The User manual page: the built-in how-to sections, searched and filtered to the user's role.
// Narrow: one scrolling list of expandable cards; wide: a heading, the section list at the left and
// the shown section at the right.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

#include "core/manual_data.h"
#include "widgets/page_frame.h"

class QScrollArea;
class QVBoxLayout;

namespace kasro {

class AppCard;
class BoldText;
class ChoiceChip;
class EmptyState;
class IconBadge;
class KitText;
class PageHead;
class SearchField;

// One section's intro, numbered steps and tips box.
class _ManualContent : public QWidget {
    Q_OBJECT
public:
    explicit _ManualContent(const ManualText& text, QWidget* parent = nullptr);
    BoldText* intro() const { return m_intro; }
    const QList<BoldText*>& steps() const { return m_steps; }
    const QList<BoldText*>& tips() const { return m_tips; }
    QWidget* tipsBox() const { return m_tipsBox; }

private:
    BoldText* m_intro;
    QList<BoldText*> m_steps;
    QList<BoldText*> m_tips;
    QWidget* m_tipsBox = nullptr;
};

class _ManualCard;

// Turns the card on a tap of its header.
class _CardTap : public QObject {
public:
    explicit _CardTap(_ManualCard* card);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    _ManualCard* m_card;
};

// The narrow layout's card of a section: icon and title; open, its content.
class _ManualCard : public QWidget {
    Q_OBJECT
public:
    _ManualCard(const ManualSection& section, std::function<void(const QString&, bool)> onToggle,
                QWidget* parent = nullptr);
    void present(bool urdu, bool open);
    const ManualSection& section() const { return m_section; }
    bool isOpen() const { return m_open; }
    QWidget* header() const { return m_header; }
    KitText* titleText() const { return m_title; }
    _ManualContent* content() const { return m_content; }

private:
    friend class _CardTap;
    const ManualSection& m_section;
    std::function<void(const QString&, bool)> m_onToggle;
    QWidget* m_header;
    KitText* m_title;
    QWidget* m_chevron;
    QVBoxLayout* m_col;
    _ManualContent* m_content = nullptr;
    bool m_open = false;
    bool m_urdu = false;
};

// The wide layout's list entry of a section.
class _ManualEntry : public QWidget {
    Q_OBJECT
public:
    _ManualEntry(const ManualSection& section, std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
    void present(bool urdu, bool selected);
    const ManualSection& section() const { return m_section; }
    bool selected() const { return m_selected; }
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const ManualSection& m_section;
    std::function<void(const QString&)> m_onTap;
    QString m_title;
    bool m_selected = false;
};

class ManualScreen : public PageFrame {
    Q_OBJECT
public:
    explicit ManualScreen(QWidget* parent = nullptr);

    // The sections the filters leave, in manual order.
    QList<const ManualSection*> _sections() const;
    // The section the wide layout shows: the chosen one when still listed, else the first one left.
    const ManualSection* shownSection() const;
    std::optional<QString> selectedKey() const { return m_selectedKey; }
    bool forMyRole() const { return m_forMyRole; }
    QString query() const { return m_query; }
    bool wide() const { return m_wide; }

    SearchField* search() const { return m_search; }
    ChoiceChip* roleChip() const { return m_roleChip; }
    KitText* lineText() const { return m_line; }
    PageHead* head() const { return m_head; }
    // The shown cards (narrow) and entries (wide), in order.
    QList<_ManualCard*> shownCards() const;
    QList<_ManualEntry*> shownEntries() const;
    _ManualCard* card(const QString& key) const { return m_cards.value(key); }
    _ManualEntry* entry(const QString& key) const { return m_entries.value(key); }
    // The right pane's content and title (wide).
    _ManualContent* paneContent() const { return m_paneContent; }
    KitText* paneTitle() const { return m_paneTitle; }
    QScrollArea* paneScroll() const { return m_paneScroll; }
    // "Nothing found" as shown in the current layout.
    EmptyState* nothing() const;

    // The filters' own steps (what the search box and the chip report).
    void setQuery(const QString& query);
    void setForMyRole(bool on);
    void select(const QString& key);

protected:
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void syncPane(const ManualSection* shown);

    QString m_query;
    bool m_forMyRole = true;
    std::optional<QString> m_selectedKey;
    QSet<QString> m_openKeys;
    bool m_wide = false;
    bool m_urdu = false;
    QString m_paneKey;
    bool m_paneUrdu = false;

    QWidget* m_filters;
    SearchField* m_search;
    ChoiceChip* m_roleChip;
    KitText* m_line;
    // narrow
    QScrollArea* m_scroll;
    QVBoxLayout* m_narrowCol;
    QVBoxLayout* m_narrowFilters;
    EmptyState* m_nothingNarrow;
    QHash<QString, _ManualCard*> m_cards;
    // wide
    QWidget* m_desk;
    QVBoxLayout* m_deskCol;
    QVBoxLayout* m_deskFilters;
    PageHead* m_head;
    EmptyState* m_nothingWide;
    QWidget* m_panes;
    QHash<QString, _ManualEntry*> m_entries;
    QScrollArea* m_paneScroll;
    QVBoxLayout* m_paneCol;
    IconBadge* m_paneBadge;
    KitText* m_paneTitle;
    _ManualContent* m_paneContent = nullptr;
};

}  // namespace kasro
