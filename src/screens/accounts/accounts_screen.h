// The Accounts page: one section of the books at a time (overview, expenses, loans, chart, journal,
// statements), a heading on the wide layout and a page bar on the narrow one. Only the overview
// moves the page to another section.
#pragma once

#include <QList>
#include <QString>

#include "widgets/page_frame.h"

class QVBoxLayout;

namespace kasro {

class EmptyState;
class ExpensesView;
class PageHead;
class WebButton;
class _OverviewView;

class AccountsScreen : public PageFrame {
    Q_OBJECT
public:
    explicit AccountsScreen(const QString& section = QStringLiteral("overview"), const QString& tab = {},
                            QWidget* parent = nullptr);

    // The English title and subtitle of a section ("statements" with "pl", "bs" or "tb" takes the
    // tab's title).
    static QString titleFor(const QString& section, const QString& tab);
    static QString subtitleFor(const QString& section);

    QString section() const { return m_section; }
    QString tab() const { return m_tab; }
    bool allowed() const { return m_allowed; }
    // Shows another section (the overview's tiles).
    void setSection(const QString& section);

    EmptyState* noAccess() const { return m_noAccess; }
    PageHead* head() const { return m_head; }
    // The view of the section shown; none without access.
    QWidget* view() const { return m_view; }
    _OverviewView* overview() const;
    // The expenses section's view, none in the other sections.
    ExpensesView* expenses() const;
    // The overview's add buttons, one per voucher kind (none elsewhere or without the right to add).
    QList<WebButton*> addButtons() const;

protected:
    void sync() override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _body(const QString& section);

    QString m_section;
    QString m_tab;
    bool m_allowed;
    QVBoxLayout* m_col;
    EmptyState* m_noAccess = nullptr;
    QWidget* m_headBox = nullptr;
    PageHead* m_head = nullptr;
    QWidget* m_view = nullptr;
};

}  // namespace kasro
