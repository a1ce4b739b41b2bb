// The card in which the user says in which colours, sizes and other options an article comes.
// Controlled: it shows the options its host gives (setOptions) and reports every accepted change
// as a complete new list; values of products already made (locked) cannot be taken out.
#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/products/product_parts.h"

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace kasro {

class ChoiceChip;
class FlowRow;
class KitButton;
class KitText;

class OptionsEditor : public QWidget {
    Q_OBJECT
public:
    OptionsEditor(ProductOptions options, std::function<void(ProductOptions)> onChanged, ProductOptions locked,
                  QWidget* parent = nullptr);
    // The host's next build: what it last received, and the family's values.
    void setOptions(ProductOptions options, ProductOptions locked);

    const ProductOptions& options() const { return m_options; }
    const ProductOptions& locked() const { return m_locked; }
    QString preset() const { return m_preset; }

    // ---- operations, by exact option name
    const ProductOption* _get(const QString& name) const;
    // The one road out: none takes the option away.
    void _put(const QString& name, std::optional<QStringList> values);
    void _toggle(const QString& name, const QString& value);
    void _turn(const QString& name, bool on);
    bool _isLocked(const QString& name, const QString& value) const;
    void _addTyped(const QString& name);
    QLineEdit* _addFor(const QString& name);

    // ---- what tests press and read
    QCheckBox* colourTick() const { return m_colourTick; }
    QCheckBox* sizeTick() const { return m_sizeTick; }
    QWidget* colourTitle() const { return m_colourTitle; }
    const QList<ChoiceChip*>& colourChips() const { return m_colourChips; }
    const QList<ChoiceChip*>& presetChips() const { return m_presetChips; }
    const QList<ChoiceChip*>& sizeChips() const { return m_sizeChips; }
    QWidget* colourBody() const { return m_colourBody; }
    QWidget* sizeBody() const { return m_sizeBody; }
    // The card of an option of the user's own; null when there is none.
    QWidget* ownCard(const QString& name) const;
    KitButton* removeButton(const QString& name) const;
    QList<ChoiceChip*> valueChips(const QString& name) const;
    // The "Add" button beside an option's value field.
    KitButton* addButton(const QString& name) const { return m_addButtons.value(name); }
    // The own cards in the order shown.
    QStringList ownNames() const;
    QLineEdit* newNameField() const { return m_newName; }
    KitButton* addOptionButton() const { return m_addOption; }
    // Whether "Add option" may run for the typed name.
    bool canAddOption() const;

    static constexpr int kMaxField = 30;

private:
    QWidget* _addRow(const QString& name, const QString& hint);
    QWidget* _section(const QString& title, QCheckBox** tick, QWidget** titleRow, QWidget* body,
                      std::function<void(bool)> onToggle);
    void addOption();
    void sync();
    void syncColours();
    void syncSizes();
    void syncOwn();
    void refuse();

    ProductOptions m_options;
    std::function<void(ProductOptions)> m_onChanged;
    ProductOptions m_locked;
    QString m_preset = QStringLiteral("letters");

    QMap<QString, QPointer<QLineEdit>> m_adders;
    QMap<QString, QPointer<KitButton>> m_addButtons;

    QCheckBox* m_colourTick = nullptr;
    QWidget* m_colourTitle = nullptr;
    QWidget* m_colourBody = nullptr;
    QWidget* m_colourHolder = nullptr;
    FlowRow* m_colourRow = nullptr;
    QString m_colourKey;
    QList<ChoiceChip*> m_colourChips;

    QCheckBox* m_sizeTick = nullptr;
    QWidget* m_sizeTitle = nullptr;
    QWidget* m_sizeBody = nullptr;
    QList<ChoiceChip*> m_presetChips;
    QWidget* m_sizeHolder = nullptr;
    FlowRow* m_sizeRow = nullptr;
    QString m_sizeKey;
    QList<ChoiceChip*> m_sizeChips;

    struct OwnCard {
        QWidget* card = nullptr;
        KitText* name = nullptr;
        KitButton* remove = nullptr;
        QWidget* chipsHolder = nullptr;
        FlowRow* chips = nullptr;
        QString chipsKey;
        QList<ChoiceChip*> chipList;
    };
    QVBoxLayout* m_ownBox = nullptr;
    QMap<QString, OwnCard> m_own;
    QStringList m_ownOrder;

    QLineEdit* m_newName = nullptr;
    KitButton* m_addOption = nullptr;
};

}  // namespace kasro
