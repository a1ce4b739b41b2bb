/*
 * The bulk-add screen: a column of editable product rows, each a BulkRow with name, unit, sale
 * price, cost price and barcode, filled by typing or by pasting tab-separated lines, then posted
 * one at a time to "/medicines". Derived state is redrawn only by sync(): it recounts names and
 * barcodes over the filled rows, tints rows with a problem or a save error, enables buttons and
 * sets labels, and nearly every edit, add, remove and paste ends by calling it. Rows use one of
 * two grid forms, wide or narrow, picked from the page width on resize. Saving runs as a detached
 * coroutine that checks the screen is still alive with a QPointer, keeps only the rows that
 * failed, and closes the page when none did.
 */
#include "screens/products/bulk_add_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/products/product_form_model.h"
#include "screens/products/product_parts.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace {

// Caps the content column and also caps the width that wideNow() tests.
constexpr int kBulkMaxWidth = 1100;
constexpr int kNameMax = 180;
// Also cuts _money's output, so typed and pasted prices keep to the same length.
constexpr int kMoneyMax = 12;
constexpr int kBarcodeMax = 80;
// Minimum height shared by the line edits and the per-row unit drop-downs.
constexpr int kFieldHeight = 36;

// Every edit of a price comes out as _money, the caret at its end.
class MoneyText : public QValidator {
public:
    using QValidator::QValidator;
    // Returns Acceptable every time because it rewrites the text itself. Example: "1a2.3.4"
    // becomes "12.34". The caret jumps to the end only when the text really changed.
    State validate(QString& input, int& pos) const override {
        const QString clean = BulkAddScreen::_money(input);
        if (clean != input) {
            input = clean;
            pos = int(input.size());
        }
        return Acceptable;
    }
};

// A price field with the shop's currency standing before the amount.
class PrefixedEdit : public QLineEdit {
public:
    // The left margin is the prefix's width plus 4, so typed text starts after the prefix that
    // paintEvent draws at x = 9.
    void setPrefix(const QString& prefix) {
        m_prefix = prefix;
        const QFontMetrics fm(font());
        setTextMargins(fm.horizontalAdvance(prefix) + 4, 0, 0, 0);
        update();
    }

protected:
    // The prefix is drawn after the base paint so it sits on top of the field, in the muted
    // colour.
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        QPainter p(this);
        p.setPen(AppColors::muted());
        p.setFont(font());
        p.drawText(rect().adjusted(9, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_prefix);
    }

private:
    QString m_prefix;
};

// Returns the same edit so calls can chain. The minimum width of 40 lets the narrow grid squeeze
// fields.
QLineEdit* bulkField(QLineEdit* edit, int maxLength) {
    edit->setMaxLength(maxLength);
    edit->setMinimumHeight(kFieldHeight);
    edit->setMinimumWidth(40);
    return edit;
}

// The unit names in the shown language, each holding its English name; one list for every drop-down.
void fillUnitModel(QStandardItemModel* model, const QStringList& units) {
    if (model->rowCount() != units.size()) {
        model->clear();
        for (const QString& u : units) {
            auto* item = new QStandardItem(kasro::tr(u));
            item->setData(u, Qt::UserRole);
            model->appendRow(item);
        }
        return;
    }
    for (int i = 0; i < units.size(); ++i) model->item(i)->setText(kasro::tr(units[i]));
}

// An unknown unit gives findData -1, which leaves the box with no selection.
void chooseUnit(KitCombo* box, const QString& unit) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(unit));
}

}  // namespace

// ---------------------------------------------------------------- a row

BulkRow::BulkRow(QString unitName, QStandardItemModel* units, QWidget* parent)
    : QWidget(parent), unit(std::move(unitName)) {
    // The constructor only creates the widgets. place() puts them into this grid, so a row shows
    // nothing until it is placed, and makeRow does that.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(10, 8, 10, 8);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(6);
    // The fixed width of 26 matches the "#" column of the screen's heading.
    number = new KitText(QString(), TextStyle{13, 700, 0, 0, &AppColors::muted});
    number->setTranslated(false);
    number->setFixedWidth(26);
    name = bulkField(new QLineEdit, kNameMax);
    name->setPlaceholderText(kasro::tr(QStringLiteral("Product name")));
    capitalizeWords(name);
    EnterMovesFocus::setHandlesEnter(name);
    // Each price field owns its own MoneyText. The placeholders are set again from the same
    // literals in retranslate().
    auto money = [](const QString& hint) {
        auto* edit = new PrefixedEdit;
        bulkField(edit, kMoneyMax);
        edit->setValidator(new MoneyText(edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setPlaceholderText(kasro::tr(hint));
        edit->setProperty("hint", hint);
        return edit;
    };
    price = money(QStringLiteral("Sale price"));
    cost = money(QStringLiteral("Cost price"));
    barcode = bulkField(new QLineEdit, kBarcodeMax);
    barcode->setPlaceholderText(kasro::tr(QStringLiteral("Barcode")));
    unitBox = new KitCombo(kFieldHeight);
    unitBox->setToolTip(kasro::tr(QStringLiteral("Unit")));
    unitBox->setModel(units);
    chooseUnit(unitBox, unit);
    // activated fires only on a user's pick, so unit follows what the user picks. Changes made by
    // code go through setUnit().
    connect(unitBox, &QComboBox::activated, this, [this](int i) { unit = unitBox->itemData(i).toString(); });
    remove = new KitButton(QString(), QStringLiteral("close"), textButtonStyle);
    remove->setFixedWidth(36);
    remove->setToolTip(kasro::tr(QStringLiteral("Remove row")));
    message = new KitText(QString(), TextStyle{12.5, 700, 0, 1.3, &AppColors::redInk});
    message->setTranslated(false);
    message->setMinimumWidth(1);
    message->hide();
    // Currency plus a space. It is set again in retranslate() when the session's currency is
    // re-read.
    const QString currency = Session::instance().currency() + QLatin1Char(' ');
    static_cast<PrefixedEdit*>(price)->setPrefix(currency);
    static_cast<PrefixedEdit*>(cost)->setPrefix(currency);
}

// Name and barcode are trimmed, so a name of only spaces does not count. Prices need no trim
// because MoneyText and _pastedMoney leave only digits and a dot. A unit alone never makes a row
// filled.
bool BulkRow::filled() const {
    return !name->text().trimmed().isEmpty() || !barcode->text().trimmed().isEmpty() || !price->text().isEmpty() ||
           !cost->text().isEmpty();
}

// unit is stored even when the model lacks it; the box then keeps its old selection, and bodyOf
// still sends the stored value.
void BulkRow::setUnit(const QString& u) {
    unit = u;
    const int at = unitBox->findData(u);
    const QSignalBlocker block(unitBox);
    if (at >= 0) unitBox->setCurrentIndex(at);
}

void BulkRow::setNumber(int n) { number->setText(QString::number(n)); }

// Returns early when the form is unchanged. Otherwise it takes all eight widgets out and zeroes
// every column stretch before re-adding. Without that, the narrow form's stretch on columns 1–2
// would skew the wide shares.
void BulkRow::place(bool wide) {
    if (m_wide == int(wide)) return;
    m_wide = int(wide);
    for (QWidget* w : {static_cast<QWidget*>(number), static_cast<QWidget*>(name), static_cast<QWidget*>(unitBox),
                       static_cast<QWidget*>(price), static_cast<QWidget*>(cost), static_cast<QWidget*>(barcode),
                       static_cast<QWidget*>(remove), static_cast<QWidget*>(message)})
        m_grid->removeWidget(w);
    for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->setColumnStretch(c, 0);
    if (wide) {
        m_grid->addWidget(number, 0, 0);
        m_grid->addWidget(name, 0, 1);
        m_grid->addWidget(unitBox, 0, 2);
        m_grid->addWidget(price, 0, 3);
        m_grid->addWidget(cost, 0, 4);
        m_grid->addWidget(barcode, 0, 5);
        m_grid->addWidget(remove, 0, 6);
        m_grid->addWidget(message, 1, 1, 1, 5);
        // These shares are the same as the heading's, so the columns line up. The number and
        // remove columns have 0 and take only their fixed widths.
        const int shares[] = {0, 22, 12, 10, 10, 13, 0};
        for (int c = 0; c < 7; ++c) m_grid->setColumnStretch(c, shares[c]);
    } else {
        // Narrow form: name and remove on the first line, unit with sale price on the second, cost
        // with barcode on the third, and the message below.
        m_grid->addWidget(number, 0, 0);
        m_grid->addWidget(name, 0, 1, 1, 2);
        m_grid->addWidget(remove, 0, 3);
        m_grid->addWidget(unitBox, 1, 1);
        m_grid->addWidget(price, 1, 2);
        m_grid->addWidget(cost, 2, 1);
        m_grid->addWidget(barcode, 2, 2);
        m_grid->addWidget(message, 3, 1, 1, 2);
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(2, 1);
    }
}

// sync() calls this on each keystroke, so the repaint, text and style sheets change only when they
// differ. An empty sheet removes the red outline.
void BulkRow::showState(const std::optional<QString>& shown, bool badName, bool badBarcode) {
    const bool tint = shown.has_value();
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
    message->setVisible(tint);
    if (tint && message->text() != *shown) message->setText(*shown);
    auto outline = [](QLineEdit* edit, bool bad) {
        const QString sheet =
            bad ? QStringLiteral("QLineEdit{border:1px solid %1;}").arg(AppColors::red500().name()) : QString();
        if (edit->styleSheet() != sheet) edit->setStyleSheet(sheet);
    };
    outline(name, badName);
    outline(barcode, badBarcode);
}

// The number and message stay enabled; only the inputs and the remove button lock while saving.
void BulkRow::setBusy(bool busy) {
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(price), static_cast<QWidget*>(cost),
                       static_cast<QWidget*>(barcode), static_cast<QWidget*>(unitBox), static_cast<QWidget*>(remove)})
        w->setEnabled(!busy);
}

void BulkRow::retranslate() {
    name->setPlaceholderText(kasro::tr(QStringLiteral("Product name")));
    price->setPlaceholderText(kasro::tr(QStringLiteral("Sale price")));
    cost->setPlaceholderText(kasro::tr(QStringLiteral("Cost price")));
    barcode->setPlaceholderText(kasro::tr(QStringLiteral("Barcode")));
    remove->setToolTip(kasro::tr(QStringLiteral("Remove row")));
    unitBox->setToolTip(kasro::tr(QStringLiteral("Unit")));
    const QString currency = Session::instance().currency() + QLatin1Char(' ');
    static_cast<PrefixedEdit*>(price)->setPrefix(currency);
    static_cast<PrefixedEdit*>(cost)->setPrefix(currency);
}

// A row with a message gets the red100 background; the 1-pixel line at the bottom separates rows.
void BulkRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_tint) p.fillRect(rect(), AppColors::red100());
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::lineSoft());
}

// ---------------------------------------------------------------- rules

QString BulkAddScreen::_money(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool point = false;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            out += c;
        }
    }
    return out.left(kMoneyMax);
}

// Skips everything before the first digit so a currency before the amount drops out. Example: "Rs.
// 1,200" becomes "1,200", then "1200"; plain _money would keep the "." and give ".1200". A cell
// like ".5" keeps its leading dot through the first branch.
QString BulkAddScreen::_pastedMoney(const QString& cell) {
    const QString t = cell.trimmed();
    if (t.size() >= 2 && t[0] == QLatin1Char('.') && t[1].isDigit()) return _money(t);
    qsizetype first = 0;
    while (first < t.size() && !(t[first] >= QLatin1Char('0') && t[first] <= QLatin1Char('9'))) ++first;
    return _money(t.mid(first));
}

// The compare key for duplicates: "Soap " and "soap" both become "soap".
QString BulkAddScreen::_key(const QString& text) { return text.trimmed().toLower(); }

// Text that does not parse, such as an empty field, gives 0.
double BulkAddScreen::_amount(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0;
}

// Groups belonging to the business kind come first, then the rest, each pass in unitGroups()
// order.
QStringList BulkAddScreen::_units(const QString& bizKind) {
    const QStringList own = unitGroupsFor(bizKind);
    QStringList out;
    for (const UnitGroup& g : unitGroups())
        if (own.contains(g.key)) out << g.units;
    for (const UnitGroup& g : unitGroups())
        if (!own.contains(g.key)) out << g.units;
    return out;
}

// ---------------------------------------------------------------- the screen

BulkAddScreen::BulkAddScreen(QWidget* parent) : PageFrame(QStringLiteral("Add products in bulk"), parent) {
    // The business kind is read once, so the unit list is fixed for the life of the screen.
    m_units = _units(Session::instance().setting(QStringLiteral("biz_kind")));
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 12, 16, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(kBulkMaxWidth);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // The outer stretches of 1 against 100 centre the column once it hits its maximum width.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);

    auto* lead = new KitText(QStringLiteral("Pick a category, then one product per row"),
                             TextStyle{14, 500, 0, 1.3, &AppColors::inkSoft});
    lead->setMinimumWidth(1);
    col->addWidget(lead);

    // Stores the pick and syncs; sync() then pushes the categories and selection back into the
    // strip.
    m_strip = new CategoryStrip([this](const QString& uid) {
        m_categoryUid = uid;
        sync();
    });
    col->addWidget(m_strip);

    auto* unitRow = new QHBoxLayout;
    unitRow->setSpacing(10);
    unitRow->addWidget(new KitText(QStringLiteral("Unit for all rows"), TextStyle{13.5, 600}));
    m_unitModel = new QStandardItemModel(this);
    fillUnitModel(m_unitModel, m_units);
    m_unitAll = new KitCombo(40);
    m_unitAll->setModel(m_unitModel);
    chooseUnit(m_unitAll, m_unit);
    // A pick here overwrites the unit of every row and becomes the default for new rows.
    connect(m_unitAll, &QComboBox::activated, this, [this](int i) { _setAll(m_unitAll->itemData(i).toString()); });
    unitRow->addWidget(m_unitAll, 1);
    m_pasteButton =
        new KitButton(QStringLiteral("Paste from Excel"), QStringLiteral("content_paste"), outlinedButtonStyle);
    m_pasteButton->setOnPressed([this] { _paste(); });
    unitRow->addWidget(m_pasteButton);
    unitRow->addStretch(0);  // takes the room the drop-down leaves on the wide form
    m_unitRow = unitRow;
    col->addLayout(unitRow);

    auto* help = new KitText(QStringLiteral("Copy rows from Excel (name, sale price, cost price, barcode), then tap "
                                            "Paste from Excel. Packing, sizes and pictures can be added later with "
                                            "Edit."),
                             TextStyle{12.5, 400, 0, 1.35, &AppColors::muted});
    help->setMinimumWidth(1);
    help->setMaxLines(4);
    col->addWidget(help);

    // The table: headings (wide only) over the rows.
    auto* table = new QWidget;
    auto* tableCol = new QVBoxLayout(table);
    tableCol->setContentsMargins(0, 0, 0, 0);
    tableCol->setSpacing(0);
    m_heading = new QWidget;
    {
        auto* grid = new QGridLayout(m_heading);
        grid->setContentsMargins(10, 8, 10, 8);
        grid->setHorizontalSpacing(8);
        const QStringList titles{QStringLiteral("#"),          QStringLiteral("Product name"),
                                 QStringLiteral("Unit"),       QStringLiteral("Sale price"),
                                 QStringLiteral("Cost price"), QStringLiteral("Barcode")};
        // The same shares as BulkRow::place's wide form, so the headings sit over their fields.
        const int shares[] = {0, 22, 12, 10, 10, 13, 0};
        for (int c = 0; c < titles.size(); ++c) {
            auto* t = new KitText(titles[c], TextStyle{11.5, 700, 0.4, 0, &AppColors::muted});
            t->setUpperCase(true);
            if (c == 0) {
                t->setTranslated(false);
                t->setFixedWidth(26);
            }
            t->setMinimumWidth(1);
            grid->addWidget(t, 0, c);
            grid->setColumnStretch(c, shares[c]);
        }
        // Matches the remove button's fixed width of 36, keeping the last heading column aligned.
        auto* gap = new QWidget;
        gap->setFixedWidth(36);
        grid->addWidget(gap, 0, 6);
    }
    tableCol->addWidget(m_heading);
    auto* rowsHolder = new QWidget;
    m_rowBox = new QVBoxLayout(rowsHolder);
    m_rowBox->setContentsMargins(0, 0, 0, 0);
    m_rowBox->setSpacing(0);
    tableCol->addWidget(rowsHolder);
    // Zero insets let the rows' tint and separator lines reach the card's edges.
    col->addWidget(new AppCard(table, CardOptions{.insets = {0, 0, 0, 0}}));

    auto* under = new QHBoxLayout;
    under->setSpacing(10);
    m_addRow = new KitButton(QStringLiteral("Add row"), QStringLiteral("add"), outlinedButtonStyle);
    // Goes through _next from the last row, which appends a row and focuses its name field.
    m_addRow->setOnPressed([this] { _next(int(m_rows.size()) - 1); });
    m_addRows = new KitButton(QString(), QStringLiteral("playlist_add"), outlinedButtonStyle);
    m_addRows->setTranslated(false);
    // _addRows stops at kMaxRows, so near the limit this adds fewer than 5.
    m_addRows->setOnPressed([this] { _addRows(5); });
    m_rowCount = new KitText(QString(), TextStyle{13, 500, 0, 0, &AppColors::muted});
    m_rowCount->setTranslated(false);
    under->addWidget(m_addRow);
    under->addWidget(m_addRows);
    under->addStretch(1);
    under->addWidget(m_rowCount);
    col->addLayout(under);
    col->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bulkBottomBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 12);
    m_ready = new KitText(QString(), TextStyle{14, 600});
    m_ready->setTranslated(false);
    barRow->addWidget(m_ready, 1);
    m_save = new BusyButton(
        QString(), [this] { startDetached(_save()); }, false, QStringLiteral("add"));
    m_save->setTranslated(false);
    barRow->addWidget(m_save);
    outer->addWidget(bar);

    // Set before the first rows so makeRow places them in the right form.
    m_wide = wideNow();
    _addRows(5);
    retranslate();
    sync();
    // Categories arrive later; until then the strip gets whatever m_categories holds.
    startDetached(_loadCategories());
}

BulkAddScreen::~BulkAddScreen() = default;

bool BulkAddScreen::wideNow() const {
    // The page's own width: its scroll area follows only once the layout has run.
    return std::min(width() - 32, kBulkMaxWidth) >= kWideFrom;
}

// Rows are re-placed only when the form flips, not on every resize.
void BulkAddScreen::resizeEvent(QResizeEvent* event) {
    PageFrame::resizeEvent(event);
    const bool wide = wideNow();
    if (wide == m_wide) return;
    m_wide = wide;
    placeRows();
    sync();
}

// The lambdas hold a QPointer because a removed row is deleted later and may still emit. The row's
// index is looked up on each Enter, since removals shift the rows.
BulkRow* BulkAddScreen::makeRow() {
    auto* row = new BulkRow(m_unit, m_unitModel);
    row->place(m_wide);
    QPointer<BulkRow> guard(row);
    auto edited = [this] { sync(); };
    for (QLineEdit* edit : {row->name, row->price, row->cost, row->barcode})
        connect(edit, &QLineEdit::textEdited, this, edited);
    connect(row->unitBox, &QComboBox::activated, this, edited);
    connect(row->name, &QLineEdit::returnPressed, this, [this, guard] {
        // A row already taken off the list gives indexOf -1, which _next ignores.
        if (guard) _next(int(m_rows.indexOf(guard.data())));
    });
    row->remove->setOnPressed([this, guard] {
        if (guard) _remove(guard.data());
    });
    return row;
}

// The new row's number is the new size, so no renumber is needed.
void BulkAddScreen::appendRow() {
    BulkRow* row = makeRow();
    m_rows.append(row);
    m_rowBox->addWidget(row);
    row->setNumber(int(m_rows.size()));
}

void BulkAddScreen::renumber() {
    for (int i = 0; i < m_rows.size(); ++i) m_rows[i]->setNumber(i + 1);
}

void BulkAddScreen::placeRows() {
    for (BulkRow* r : m_rows) r->place(m_wide);
}

// ---------------------------------------------------------------- operations

void BulkAddScreen::_addRows(int n) {
    // When the list is already full the loop adds nothing, but sync still runs.
    const int room = std::min<int>(n, kMaxRows - int(m_rows.size()));
    for (int i = 0; i < room; ++i) appendRow();
    sync();
}

// From the last row it appends a row unless the list is full; a full list and a last row means no
// focus move at all.
void BulkAddScreen::_next(int i) {
    if (i < 0 || i >= m_rows.size()) return;
    if (i == m_rows.size() - 1) {
        if (m_rows.size() >= kMaxRows) return;
        appendRow();
        sync();
    }
    QPointer<BulkRow> next(m_rows.value(i + 1));
    // Focus is set on the next event-loop turn, after the new row has been added to the layout.
    // The QPointer covers a row removed in between.
    QTimer::singleShot(0, this, [next] {
        if (next) next->name->setFocus();
    });
}

void BulkAddScreen::_setAll(const QString& unit) {
    m_unit = unit;
    for (BulkRow* r : m_rows) r->setUnit(unit);
    sync();
}

// The list never ends up empty: removing the last row adds a fresh one. Numbers are then rebuilt
// from the new order.
void BulkAddScreen::_remove(BulkRow* row) {
    const qsizetype at = m_rows.indexOf(row);
    if (at < 0) return;
    m_rows.removeAt(at);
    m_rowBox->removeWidget(row);
    row->hide();
    if (m_rows.isEmpty()) appendRow();
    renumber();
    // The press that removes it may still be running on its button.
    row->deleteLater();
    sync();
}

// A clipboard without text passes an empty string, which reaches the "Copy rows from Excel first"
// toast.
void BulkAddScreen::_paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    _pasteText(data && data->hasText() ? data->text() : QString());
}

// Does nothing while saving. Blank lines are dropped. Filling starts at the first row that is not
// filled, so rows typed above it stay, and each later line takes the next row down.
void BulkAddScreen::_pasteText(const QString& text) {
    if (saving()) return;
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    QStringList lines;
    for (const QString& line : text.split(lineEnd))
        if (!line.trimmed().isEmpty()) lines << line;
    if (lines.isEmpty()) {
        showToast(this, QStringLiteral("Copy rows from Excel first"), {.error = true});
        return;
    }
    qsizetype target = m_rows.size();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i]->filled()) {
            target = i;
            break;
        }
    bool dropped = false;
    // Rows come and go together: the layout settles once at the end.
    setUpdatesEnabled(false);
    for (const QString& line : lines) {
        // Lines past kMaxRows are not pasted; dropped triggers the toast at the end.
        if (target >= kMaxRows) {
            dropped = true;
            break;
        }
        // Cells go in order: name, sale price, cost price, barcode; missing cells read empty.
        // Example: "Soap\tRs 40\t32" gives name Soap, price 40, cost 32 and no barcode.
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString& c : cells) c = c.trimmed();
        if (target >= m_rows.size()) appendRow();
        BulkRow* row = m_rows[target];
        row->name->setText(cells.value(0).left(kNameMax));
        row->price->setText(_pastedMoney(cells.value(1)));
        row->cost->setText(_pastedMoney(cells.value(2)));
        row->barcode->setText(cells.value(3).left(kBarcodeMax));
        // Clears an old save error so the row is judged afresh.
        row->error.reset();
        // A row that already has a unit keeps it.
        if (row->unit.isEmpty()) row->setUnit(m_unit);
        ++target;
    }
    // setText does not emit textEdited, so the per-field sync never ran; this one call brings the
    // screen up to date.
    setUpdatesEnabled(true);
    sync();
    if (dropped)
        showToast(this, kasro::tr(QStringLiteral("Up to {n} rows at a time"), Json{{"n", kMaxRows}}), {.error = true});
}

// Counts each key over the filled rows only; a count above 1 marks a duplicate.
void BulkAddScreen::countKeys(QHash<QString, int>& names, QHash<QString, int>& barcodes) const {
    for (const BulkRow* r : m_rows) {
        if (!r->filled()) continue;
        const QString n = _key(r->name->text());
        if (!n.isEmpty()) ++names[n];
        const QString b = _key(r->barcode->text());
        if (!b.isEmpty()) ++barcodes[b];
    }
}

// Checks in this order: an unfilled row has no problem, then a missing name, then a duplicate
// name, then a duplicate barcode. The barcode is optional. Example: "Soap" and "soap " both count
// under "soap", so both rows report the duplicate.
std::optional<QString> BulkAddScreen::_problem(const BulkRow* row, const QHash<QString, int>& names,
                                               const QHash<QString, int>& barcodes) const {
    if (!row->filled()) return std::nullopt;
    const QString n = _key(row->name->text());
    if (n.isEmpty()) return QStringLiteral("Enter the product name");
    if (names.value(n) > 1) return QStringLiteral("This name is twice in the list");
    const QString b = _key(row->barcode->text());
    if (b.isEmpty()) return std::nullopt;
    if (barcodes.value(b) > 1) return QStringLiteral("This barcode is twice in the list");
    return std::nullopt;
}

// Recounts the whole list for one row. sync and _save count once and reuse the tables.
std::optional<QString> BulkAddScreen::problemOf(const BulkRow* row) const {
    QHash<QString, int> names, barcodes;
    countKeys(names, barcodes);
    return _problem(row, names, barcodes);
}

int BulkAddScreen::readyCount() const {
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const BulkRow* r) { return r->filled(); }));
}

// Uses the row's unit, else the screen's. The pack and strip fields are fixed, the barcode goes
// out as the sku, and unparsable prices go out as 0.
Json BulkAddScreen::bodyOf(const BulkRow* row) const {
    Json body = Json::object();
    body["name"] = row->name->text().trimmed();
    body["category_uid"] = m_categoryUid;
    body["unit"] = row->unit.isEmpty() ? m_unit : row->unit;
    body["pack_unit"] = QString();
    body["pack_size"] = 1;
    body["strip_unit"] = QString();
    body["strip_size"] = 1;
    body["buy_unit"] = QStringLiteral("unit");
    body["sell_unit"] = QStringLiteral("unit");
    body["sku"] = row->barcode->text().trimmed();
    body["price"] = _amount(row->price->text());
    body["cost"] = _amount(row->cost->text());
    body["reorder_level"] = Session::instance().reorderDefault();
    body["active"] = true;
    return body;
}

QCoro::Task<> BulkAddScreen::_save() {
    // m_progress is set for the whole run, so a second press while saving returns here.
    if (m_progress) co_return;
    QPointer<BulkAddScreen> self(this);
    QList<BulkRow*> ready;
    for (BulkRow* r : m_rows)
        if (r->filled()) ready << r;
    if (ready.isEmpty()) {
        // m_rows always holds at least one row: the constructor adds rows, and _remove and the end
        // of a save add one back when the list empties.
        m_rows.first()->name->setFocus();
        showToast(this, QStringLiteral("Type at least one product"), {.error = true});
        co_return;
    }
    QHash<QString, int> names, barcodes;
    countKeys(names, barcodes);
    // Stops at the first problem; the sync() marks every problem row, not only that one.
    for (const BulkRow* r : ready)
        if (const std::optional<QString> problem = _problem(r, names, barcodes)) {
            sync();
            showToast(this, *problem, {.error = true});
            co_return;
        }
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    const int total = int(ready.size());
    m_progress = std::make_pair(0, total);
    // Each body is made when its row goes: a category or unit chosen meanwhile applies to the rows
    // still to go. Should the screen close, the rest still go as they stood.
    QList<Json> bodies;
    QList<QPointer<BulkRow>> rows;
    for (const BulkRow* r : ready) {
        bodies << bodyOf(r);
        rows << QPointer<BulkRow>(const_cast<BulkRow*>(r));
    }
    sync();
    int saved = 0;
    QList<QPointer<BulkRow>> failed;
    // Each post is awaited before the next starts, so rows go one by one and the progress count
    // climbs by one.
    for (int i = 0; i < total; ++i) {
        Json body = bodies[i];
        if (self) {
            m_progress = std::make_pair(i + 1, total);
            // Rebuilt only while the row still exists; a deleted row falls back to the body made
            // before the loop.
            if (rows[i]) body = bodyOf(rows[i]);
            sync();
        }
        std::optional<QString> error;
        try {
            QCoro::Task<Json> posting = ApiClient::instance().post(QStringLiteral("/medicines"), body);
            (void)co_await std::move(posting);
        } catch (const ApiException& e) {
            error = e.message;
        } catch (...) {
            error = QStringLiteral("Could not save");
        }
        if (!error) {
            ++saved;
            continue;
        }
        // The error is stored on the row; sync shows it in place of any check result until a paste
        // or a new save clears it.
        if (self && rows[i]) {
            rows[i]->error = error;
            failed << rows[i];
        }
    }
    // If the screen is gone, the posts have still been made; nothing is left to update.
    if (!self) co_return;
    m_progress.reset();
    if (saved > 0)
        showToast(this, saved == 1 ? kasro::tr(QStringLiteral("1 product added"))
                                   : kasro::tr(QStringLiteral("{n} products added"), Json{{"n", saved}}));
    if (failed.isEmpty()) {
        sync();
        PageStack::closePage(this, true);
        co_return;
    }
    showToast(this,
              kasro::tr(QStringLiteral("{n} could not be added: see the rows in red"), Json{{"n", failed.size()}}),
              {.error = true});
    // Only the failed rows stay, in their order.
    const QList<BulkRow*> before = m_rows;
    m_rows.clear();
    for (BulkRow* r : before) {
        // Rows are matched through QPointer, the type the failed list holds.
        if (failed.contains(QPointer<BulkRow>(r))) {
            m_rows << r;
            continue;
        }
        m_rowBox->removeWidget(r);
        r->hide();
        r->deleteLater();
    }
    // Keeps at least one row.
    if (m_rows.isEmpty()) appendRow();
    renumber();
    sync();
}

// On any failure the categories stay as they were.
QCoro::Task<> BulkAddScreen::_loadCategories() {
    QPointer<BulkAddScreen> self(this);
    Json answer;
    try {
        QCoro::Task<Json> loading = ApiClient::instance().get(QStringLiteral("/categories"));
        answer = co_await std::move(loading);
    } catch (...) {
        co_return;  // "No category" alone
    }
    if (!self) co_return;
    m_categories = asList(answer);
    sync();
}

// ---------------------------------------------------------------- view

void BulkAddScreen::retranslate() {
    // Relabels the shared unit model in place, so every drop-down keeps its selection.
    fillUnitModel(m_unitModel, m_units);
    for (BulkRow* r : m_rows) r->retranslate();
}

void BulkAddScreen::sync() {
    // A sync started while one is running is dropped.
    if (m_syncing) return;
    m_syncing = true;
    const bool busy = m_progress.has_value();
    m_strip->setCategories(m_categories);
    m_strip->setSelected(m_categoryUid);
    m_unitAll->setMaximumWidth(m_wide ? 240 : QWIDGETSIZE_MAX);
    // The last item is the stretch added after the paste button. On the wide form it takes the
    // room the capped drop-down leaves; on the narrow form it gets 0, so the drop-down's stretch
    // of 1 takes it.
    m_unitRow->setStretch(m_unitRow->count() - 1, m_wide ? 1 : 0);
    m_pasteButton->setEnabled(!busy);
    m_heading->setVisible(m_wide);

    QHash<QString, int> names, barcodes;
    countKeys(names, barcodes);
    int ready = 0;
    for (BulkRow* r : m_rows) {
        r->setBusy(busy);
        const bool filled = r->filled();
        ready += filled;
        // A save error wins over the checks and outlines no fields.
        if (r->error) {
            r->showState(kasro::tr(*r->error), false, false);
            continue;
        }
        const std::optional<QString> problem = _problem(r, names, barcodes);
        if (!problem) {
            r->showState(std::nullopt, false, false);
            continue;
        }
        const QString n = _key(r->name->text());
        const QString b = _key(r->barcode->text());
        // The name is outlined when empty or a duplicate; the barcode only when it is a duplicate.
        r->showState(kasro::tr(*problem), n.isEmpty() || names.value(n) > 1, !b.isEmpty() && barcodes.value(b) > 1);
    }
    const bool full = m_rows.size() >= kMaxRows;
    m_addRow->setEnabled(!busy && !full);
    m_addRows->setEnabled(!busy && !full);
    // Set on every sync so the label follows the language.
    m_addRows->setLabel(kasro::tr(QStringLiteral("Add {n} rows"), Json{{"n", 5}}));
    m_rowCount->setText(kasro::tr(QStringLiteral("{n} of {max} rows"), Json{{"n", m_rows.size()}, {"max", kMaxRows}}));
    if (busy)
        m_ready->setText(
            kasro::tr(QStringLiteral("Saving {i} of {n}"), Json{{"i", m_progress->first}, {"n", m_progress->second}}));
    else
        m_ready->setText(ready == 1 ? kasro::tr(QStringLiteral("1 product ready"))
                                    : kasro::tr(QStringLiteral("{n} products ready"), Json{{"n", ready}}));
    // The label changes with the count: 0 gives "Add products", 1 gives "Add 1 product", more
    // gives "Add {n} products".
    m_save->setLabel(ready == 0   ? kasro::tr(QStringLiteral("Add products"))
                     : ready == 1 ? kasro::tr(QStringLiteral("Add 1 product"))
                                  : kasro::tr(QStringLiteral("Add {n} products"), Json{{"n", ready}}));
    m_save->setBusy(busy);
    m_syncing = false;
}

}  // namespace kasro
