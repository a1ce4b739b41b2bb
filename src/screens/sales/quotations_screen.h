// The page "Quotations": the shop's price quotations, newest first, filtered by status and searched
// by number, customer or phone; each opens its quotation page. With a callback it also starts a new
// quotation on the selling screen.
#pragma once

#include <QList>
#include <functional>

#include "widgets/page_frame.h"
#include "widgets/paged.h"

namespace kasro {

class ChoiceChip;
class KitButton;
class SearchField;

class QuotationsScreen : public PageFrame {
    Q_OBJECT
public:
    explicit QuotationsScreen(std::function<void()> onNew = {}, QWidget* parent = nullptr);

    // The status filter codes of the chips, in order: "open", "converted", "" (all).
    static const QStringList& statusCodes();
    // How a quotation row is painted in the list.
    static RowPainter rowPainter();
    // The row's second line: "<n> item(s), <day month>".
    static QString detailOf(const Json& row);

    const QString& query() const { return m_q; }
    const QString& status() const { return m_status; }
    SearchField* search() const { return m_search; }
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    PagedList* list() const { return m_list; }
    KitButton* barNewButton() const { return m_barNew; }
    KitButton* floatingNewButton() const { return m_floatNew; }

protected:
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static PagedView::Loader loaderFor(QString q, QString status);
    void restart();
    void _new();
    QCoro::Task<> open(QString uid);
    bool mayStart() const;
    void placeFloating();

    std::function<void()> m_onNew;
    QString m_q;
    QString m_status = QStringLiteral("open");
    SearchField* m_search;
    QList<ChoiceChip*> m_chips;
    PagedList* m_list;
    KitButton* m_barNew;
    KitButton* m_floatNew;
};

}  // namespace kasro
