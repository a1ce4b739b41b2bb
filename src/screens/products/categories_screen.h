// The Categories page: the shop's own categories and those of the shared list, the record sheet to
// add and edit them, removing the unused ones in one go, and a card of suggested categories for the
// shop's kind of business.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>

#include "core/json.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QComboBox;

namespace kasro {

class AppCard;
class FloatingButton;
class FlowRow;
class ItemIcon;
class KitButton;
class KitText;
class LiveList;
class WebButton;

// One suggested category: its name and its icon name ("fluent-emoji-flat:...").
struct CategorySuggestion {
    QString name;
    QString icon;
};

// The suggestions of one kind of business, in the order shown; "general"'s for an unknown kind.
const QList<CategorySuggestion>& categorySuggestions(const QString& kind);
// Whether the kind is one of the kinds that have suggestions.
bool hasSuggestions(const QString& kind);

// The card of suggestions: the kind of business, a chip per suggestion not yet a category, "Add all".
class _CategorySuggestions : public QWidget {
    Q_OBJECT
public:
    explicit _CategorySuggestions(QWidget* parent = nullptr);

    // The current list of categories (all of them): names already there are not suggested.
    void setCategories(const Json& categories);
    // The suggestions of the chosen kind not yet among the categories, in table order.
    QList<CategorySuggestion> remaining() const;

    QString kind() const { return m_kind; }
    bool busy() const { return m_busy; }
    QComboBox* kindBox() const { return m_kindBox; }
    // The chips' widgets, in order (each an AppCard holding the icon and the name).
    const QList<QWidget*>& chips() const { return m_chips; }
    // None while fewer than two suggestions remain.
    KitButton* addAllButton() const { return m_addAll; }
    KitText* doneText() const { return m_done; }

    QCoro::Task<> _add(QList<CategorySuggestion> suggestions);
    QCoro::Task<> _pickKind(QString kind);
    // The kind the card starts on: the shop's kind when it has suggestions, else the one last
    // picked here (read from the settings), else "general".
    QCoro::Task<> _start();

private:
    void rebuild();
    void retranslate();

    QString m_kind = QStringLiteral("general");
    bool m_busy = false;
    QSet<QString> m_names;
    QComboBox* m_kindBox;
    FlowRow* m_flow;
    QList<QWidget*> m_chips;
    KitButton* m_addAll = nullptr;
    KitText* m_done;
    KitText* m_title;
    KitText* m_line;
};

class CategoriesScreen : public PageFrame {
    Q_OBJECT
public:
    explicit CategoriesScreen(QWidget* parent = nullptr);

    // "1 product", "12 products".
    static QString countText(const Json& category);
    static bool shared(const Json& category);
    // Own categories holding no product.
    static QList<Json> unused(const Json& categories);

    bool mayAdd() const;
    bool mayDelete() const;
    bool mayEdit() const;
    LiveList* list() const { return m_list; }
    _CategorySuggestions* suggestions() const { return m_suggestions; }
    KitButton* removeButton() const { return m_remove; }
    WebButton* addButton() const { return m_add; }
    FloatingButton* floatingAdd() const { return m_fab; }
    // Whether a tap on the row at index opens the record sheet (and a chevron shows).
    bool opens(int index) const;

    QCoro::Task<> _new();
    QCoro::Task<> _edit(int index);
    QCoro::Task<> _removeUnused(QList<Json> categories);

protected:
    void sync() override;
    void retranslate() override;

private:
    RowPainter painter();
    void apply(const Json& rows);

    LiveList* m_list;
    QWidget* m_header;
    _CategorySuggestions* m_suggestions;
    QWidget* m_removeRow;
    KitButton* m_remove;
    WebButton* m_add;
    FloatingButton* m_fab;
    int m_unused = 0;
    bool m_busy = false;
    // The pictures of the painted rows, by category: a hidden child each, rendered into its row.
    QHash<QString, ItemIcon*> m_icons;
};

}  // namespace kasro
