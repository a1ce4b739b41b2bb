// The product form: a new product or an edit, in steps (Details, Units, Price), saved to the store.
// Its state is MedicineFormModel; the widgets are made once and sync() pushes the state into them.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <optional>

#include "core/json.h"
#include "screens/products/product_form_model.h"
#include "widgets/page_frame.h"

// Qt and kasro widget types are only forward-declared because the header holds nothing but
// pointers to them; their full headers are needed only where those members are used.
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace kasro {

class BarcodeBox;
class BusyButton;
class CategoryStrip;
class ChoiceChip;
class DateField;
class FilterChipsRow;
class FlowRow;
class FormField;
class FormTabBar;
class IconField;
class ItemPhotoField;
class KitButton;
class KitSwitch;
class KitText;
class OptionsEditor;
class UnitTiles;

// The widget pointers below start null and are filled when the page's widgets are made. The
// accessors hand them out unchanged, so a test that reads one before the page is built gets null.
class MedicineFormScreen : public PageFrame {
    Q_OBJECT
public:
    // args.existing: the product to edit as GET "/medicines/<uid>" answers it, null for a new one. The
    // page closes with true, or with the saved record (a Json in the QVariant) when args.returnRecord.
    explicit MedicineFormScreen(MedicineFormArgs args, QWidget* parent = nullptr);
    ~MedicineFormScreen() override;

    // A live reference into the screen's own state, valid as long as the screen lives; changes
    // made through it show in the widgets only after refresh() runs sync().
    MedicineFormModel& model() { return m; }
    // Shows the state after it was changed from outside the widgets (tests, the gallery).
    void refresh() { sync(); }

    // Each of these is a QCoro coroutine that returns a task for the caller to await or start;
    // andStock is false unless the caller passes it.
    QCoro::Task<> _save(bool andStock = false);
    QCoro::Task<> _loadCategories();
    QCoro::Task<> _newCategory();
    // Reads which combinations the product's family has made already (active or not).
    QCoro::Task<> _loadGroup();
    // Makes one product per new combination; body is the form's product body.
    QCoro::Task<> _saveVariants(Json body);

    // What tests read and press.
    FormTabBar* tabBar() const { return m_tabBar; }
    QScrollArea* scroller() const { return m_scroll; }
    // QMap::value returns nullptr for a key the map lacks, so an unknown step key reads as null
    // instead of failing. Every kind-keyed accessor below works the same way.
    QWidget* step(const QString& key) const { return m_steps.value(key); }
    CategoryStrip* categoryStrip() const { return m_categories; }
    FormField* nameField() const { return m_name; }
    FormField* descriptionField() const { return m_generic; }
    FormField* urduField() const { return m_nameUr; }
    FormField* warrantyField() const { return m_warranty; }
    FilterChipsRow* kindChips() const { return m_kindChips; }
    QWidget* kindBox() const { return m_kindBox; }
    KitText* kindNote() const { return m_kindNote; }
    QWidget* weightRow() const { return m_weightRow; }
    KitButton* weightButton() const { return m_weightButton; }
    QWidget* serialBox() const { return m_serialBox; }
    KitSwitch* serialSwitch() const { return m_serial; }
    QWidget* addonRow() const { return m_addonRow; }
    KitSwitch* addonSwitch() const { return m_addon; }
    UnitTiles* unitTiles() const { return m_units; }
    KitText* packingPill() const { return m_packing; }
    // Keyed by level kind. A kind whose row was never made gives nullptr.
    QWidget* levelRow(const QString& kind) const { return m_levelRows.value(kind); }
    QLineEdit* stripNameEdit() const { return m_stripName; }
    QLineEdit* stripSizeEdit() const { return m_stripSize; }
    QLineEdit* boxNameEdit() const { return m_boxName; }
    QLineEdit* boxCountEdit() const { return m_boxCount; }
    KitText* levelError(const QString& kind) const { return m_levelErrors.value(kind); }
    BarcodeBox* barcodeBox(const QString& kind) const { return m_barcodes.value(kind); }
    KitButton* removeButton(const QString& kind) const { return m_removes.value(kind); }
    KitText* tenThousandLine() const { return m_tenK; }
    // Null while their level is on.
    KitButton* addStripButton() const { return m_addStrip; }
    KitButton* addBoxButton() const { return m_addBox; }
    // These return const references to the screen's own lists. A reference that is kept sees any
    // later change to the list, and it dangles once the screen is destroyed.
    const QList<ChoiceChip*>& suggestionChips() const { return m_suggestionChips; }
    const QList<ChoiceChip*>& buyChips() const { return m_buyChips; }
    const QList<ChoiceChip*>& sellChips() const { return m_sellChips; }
    FormField* priceField() const { return m_price; }
    FormField* costField() const { return m_cost; }
    FormField* reorderField() const { return m_reorder; }
    QWidget* activeRow() const { return m_activeRow; }
    QWidget* openingBox() const { return m_openingBox; }
    FormField* openField(const QString& kind) const { return m_openFields.value(kind); }
    FormField* batchField() const { return m_batch; }
    DateField* expiryField() const { return m_expiry; }
    KitSwitch* optionsSwitch() const { return m_optsSwitch; }
    KitText* ownPickLine() const { return m_ownPick; }
    OptionsEditor* optionsEditor() const { return m_optionsEditor; }
    KitText* optionsSummary() const { return m_summary; }
    KitButton* stockButton() const { return m_stock; }
    KitButton* backButton() const { return m_back; }
    KitButton* nextButton() const { return m_next; }
    BusyButton* saveButton() const { return m_save; }

protected:
    // Overrides of PageFrame's hooks. refresh() calls the same sync().
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildDetails();
    QWidget* buildUnits();
    QWidget* buildPrice();
    QWidget* buildOptions();
    void syncOptions();
    QWidget* buildBottomBar();
    void syncDetails();
    void syncUnits();
    void syncPrice();
    void syncBottomBar();
    void rebuildFooter();
    void rebuildLevelTable();
    void showTab(int index);
    bool barIsNarrow() const;
    // After every edit: the state changed, the widgets follow.
    void changed();

    // The form's state, held by value in the screen and handed out by model().
    MedicineFormModel m;
    bool m_syncing = false;
    // Starts at -1, an index below any tab's.
    int m_shownTab = -1;
    bool m_narrowBar = false;

    FormTabBar* m_tabBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    // Step pages by key, read through step(key).
    QMap<QString, QWidget*> m_steps;

    CategoryStrip* m_categories = nullptr;
    FormField* m_name = nullptr;
    FormField* m_generic = nullptr;
    IconField* m_icon = nullptr;
    ItemPhotoField* m_photo = nullptr;
    QWidget* m_kindBox = nullptr;
    FilterChipsRow* m_kindChips = nullptr;
    KitText* m_kindNote = nullptr;
    FormField* m_nameUr = nullptr;
    QWidget* m_weightRow = nullptr;
    KitButton* m_weightButton = nullptr;
    QWidget* m_serialBox = nullptr;
    KitSwitch* m_serial = nullptr;
    FormField* m_warranty = nullptr;
    QWidget* m_addonRow = nullptr;
    KitSwitch* m_addon = nullptr;

    UnitTiles* m_units = nullptr;
    QWidget* m_packingBox = nullptr;
    KitText* m_packing = nullptr;
    // These four maps use the same kind strings that levelRow, levelError, barcodeBox and
    // removeButton take as keys.
    QMap<QString, QWidget*> m_levelRows;
    QMap<QString, KitText*> m_levelErrors;
    QMap<QString, BarcodeBox*> m_barcodes;
    QMap<QString, KitButton*> m_removes;
    KitText* m_unitName = nullptr;
    QLineEdit* m_stripName = nullptr;
    QLineEdit* m_stripSize = nullptr;
    KitText* m_stripOf = nullptr;
    QLineEdit* m_boxName = nullptr;
    QLineEdit* m_boxCount = nullptr;
    KitText* m_boxOf = nullptr;
    KitText* m_tenK = nullptr;
    QWidget* m_footerHolder = nullptr;
    FlowRow* m_footer = nullptr;
    QString m_footerKey;
    KitButton* m_addStrip = nullptr;
    KitButton* m_addBox = nullptr;
    QList<ChoiceChip*> m_suggestionChips;
    QWidget* m_levelTable = nullptr;
    QString m_levelTableKey;
    QList<ChoiceChip*> m_buyChips;
    QList<ChoiceChip*> m_sellChips;

    FormField* m_price = nullptr;
    FormField* m_cost = nullptr;
    FormField* m_reorder = nullptr;
    QWidget* m_activeRow = nullptr;
    KitSwitch* m_active = nullptr;
    QWidget* m_openingBox = nullptr;
    // Opening-stock fields by level kind, read through openField(kind).
    QMap<QString, FormField*> m_openFields;
    FormField* m_batch = nullptr;
    DateField* m_expiry = nullptr;

    KitSwitch* m_optsSwitch = nullptr;
    KitText* m_ownPick = nullptr;
    QWidget* m_optionsBody = nullptr;
    OptionsEditor* m_optionsEditor = nullptr;
    KitText* m_summary = nullptr;

    QWidget* m_bottom = nullptr;
    KitButton* m_stock = nullptr;
    KitButton* m_back = nullptr;
    KitButton* m_next = nullptr;
    BusyButton* m_save = nullptr;
};

}  // namespace kasro
