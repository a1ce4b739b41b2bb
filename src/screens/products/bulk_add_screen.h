// Many simple products of one category in one go: up to 100 rows of name, unit, sale price, cost
// price and barcode, typed or pasted from a spreadsheet, each saved as its own product.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/json.h"
#include "widgets/page_frame.h"

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QStandardItemModel;
class QVBoxLayout;

namespace kasro {

class BusyButton;
class CategoryStrip;
class KitButton;
class KitCombo;
class KitText;

// One row of the table: its fields live as long as the row, whatever else changes.
class BulkRow : public QWidget {
    Q_OBJECT
public:
    BulkRow(QString unit, QStandardItemModel* units, QWidget* parent = nullptr);

    QLineEdit* name = nullptr;
    QLineEdit* price = nullptr;
    QLineEdit* cost = nullptr;
    QLineEdit* barcode = nullptr;
    KitCombo* unitBox = nullptr;
    KitButton* remove = nullptr;
    KitText* number = nullptr;
    KitText* message = nullptr;
    QString unit;
    std::optional<QString> error;

    bool filled() const;
    void setUnit(const QString& u);
    void setNumber(int n);
    // Places the fields for the wide table or the narrow form.
    void place(bool wide);
    // The row's message (none: no tint) and the outlines of its name and barcode.
    void showState(const std::optional<QString>& shown, bool badName, bool badBarcode);
    void setBusy(bool busy);
    void retranslate();
    bool tinted() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* m_grid;
    int m_wide = -1;
    bool m_tint = false;
};

class BulkAddScreen : public PageFrame {
    Q_OBJECT
public:
    explicit BulkAddScreen(QWidget* parent = nullptr);
    ~BulkAddScreen() override;

    static constexpr int kMaxRows = 100;
    static constexpr int kWideFrom = 760;

    // Digits and the first point, at most 12 characters.
    static QString _money(const QString& text);
    // A pasted price cell: what stands before its first digit goes ("Rs. 250" is 250), unless it
    // starts with a point and a digit (".5").
    static QString _pastedMoney(const QString& cell);
    static QString _key(const QString& text);
    // A price text as a number: 0 when empty or unreadable.
    static double _amount(const QString& text);
    // The unit names offered: every unit, the families of the shop's kind first.
    static QStringList _units(const QString& bizKind);

    void _addRows(int n);
    void _next(int i);
    void _setAll(const QString& unit);
    void _remove(BulkRow* row);
    // Reads the clipboard's text and fills rows from it.
    void _paste();
    void _pasteText(const QString& text);
    QCoro::Task<> _save();
    QCoro::Task<> _loadCategories();

    // The ready rows' problem, by row (first that applies); none when the row may be sent.
    std::optional<QString> problemOf(const BulkRow* row) const;

    // What tests press and read.
    const QList<BulkRow*>& rows() const { return m_rows; }
    BulkRow* row(int i) const { return m_rows.value(i); }
    int readyCount() const;
    bool wide() const { return m_wide; }
    bool saving() const { return m_progress.has_value(); }
    QString unitForAll() const { return m_unit; }
    QString categoryUid() const { return m_categoryUid; }
    CategoryStrip* categoryStrip() const { return m_strip; }
    KitCombo* unitAllBox() const { return m_unitAll; }
    KitButton* pasteButton() const { return m_pasteButton; }
    KitButton* addRowButton() const { return m_addRow; }
    KitButton* addRowsButton() const { return m_addRows; }
    KitText* rowCountText() const { return m_rowCount; }
    KitText* readyText() const { return m_ready; }
    BusyButton* saveButton() const { return m_save; }
    QWidget* headingRow() const { return m_heading; }
    QScrollArea* scroller() const { return m_scroll; }

protected:
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BulkRow* makeRow();
    void appendRow();
    void renumber();
    void placeRows();
    bool wideNow() const;
    // Counts of names and barcodes among the ready rows, by key.
    void countKeys(QHash<QString, int>& names, QHash<QString, int>& barcodes) const;
    std::optional<QString> _problem(const BulkRow* row, const QHash<QString, int>& names,
                                    const QHash<QString, int>& barcodes) const;
    Json bodyOf(const BulkRow* row) const;

    QList<BulkRow*> m_rows;
    QString m_unit = QStringLiteral("Piece");
    QString m_categoryUid;
    Json m_categories = Json::array();
    std::optional<std::pair<int, int>> m_progress;
    QStringList m_units;
    QStandardItemModel* m_unitModel = nullptr;
    bool m_wide = true;
    bool m_syncing = false;

    QScrollArea* m_scroll = nullptr;
    CategoryStrip* m_strip = nullptr;
    QHBoxLayout* m_unitRow = nullptr;
    KitCombo* m_unitAll = nullptr;
    KitButton* m_pasteButton = nullptr;
    QWidget* m_heading = nullptr;
    QVBoxLayout* m_rowBox = nullptr;
    KitButton* m_addRow = nullptr;
    KitButton* m_addRows = nullptr;
    KitText* m_rowCount = nullptr;
    KitText* m_ready = nullptr;
    BusyButton* m_save = nullptr;
};

}  // namespace kasro
