// One batch of stock wherever batches are listed: its card (BatchTile, also painted as a list row),
// the sheet that opens from it (showBatchSheet) and the two actions on a batch, counting the units
// on the shelf (_count) and writing the whole batch off (_writeOff).
#pragma once

#include <QCoroTask>
#include <QPair>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/tone.h"

class QLineEdit;

namespace kasro {

class AppCard;
class AppSheet;
class FilterChipsRow;
class FormField;
class KitButton;
class KitText;
class TwoLine;

// The expiry label in its tone, as a pill; the label is data ("12d left"), never looked up.
class ExpiryPill : public QWidget {
    Q_OBJECT
public:
    ExpiryPill(const QString& text, Tone tone, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    Tone tone() const { return m_tone; }
    QSize sizeHint() const override;
    static QSize sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, Tone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Tone m_tone;
};

class BatchTile : public QWidget {
    Q_OBJECT
public:
    // showName: lists of many products lead with the product's picture and name; inside one
    // product's page the batch number is the title.
    BatchTile(const Json& batch, bool showName, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    TwoLine* line() const { return m_line; }
    ExpiryPill* pill() const { return m_pill; }  // null when the tile shows none
    KitText* expiryText() const { return m_expiry; }
    AppCard* card() const { return m_card; }

    // What the tile shows, in the current language.
    static QString title(const Json& batch, bool showName);
    static QString subtitle(const Json& batch, bool showName);
    static Tone tone(const Json& batch);
    // The card's colour for the tone: red100 bad, amber100 warn, invalid (the normal card) otherwise.
    static QColor cardColor(Tone tone);
    // Whether the expiry pill shows: days left known, or the shop has the "expiry" feature.
    static bool showsPill(const Json& batch);
    static QString pillText(const Json& batch);

    // The tile painted as a row of a list: `card` is the whole card the list painted (tinted here
    // by the tone), `content` the room inside it for the tile.
    static void paintRow(QPainter& painter, const QRect& content, const QRect& card, const Json& batch, bool showName);
    static int rowHeight(const Json& batch, bool showName, int width);

private:
    AppCard* m_card;
    TwoLine* m_line;
    ExpiryPill* m_pill = nullptr;
    KitText* m_expiry = nullptr;
};

// The sheet of one batch: its figures, "Count" and "Write off" for users who may edit stock, and
// "Open product" when onOpenMedicine is given. Completes when the sheet closes.
QCoro::Task<> showBatchSheet(QWidget* context, Json batch, std::function<void()> onOpenMedicine = {});

class _BatchSheet : public QWidget {
    Q_OBJECT
public:
    _BatchSheet(const Json& batch, std::function<void()> onOpenMedicine, QWidget* parent = nullptr);
    // The label and value of every row, as shown.
    QList<QPair<QString, QString>> rows() const;
    KitText* valueOf(const QString& shownLabel) const;
    KitText* titleText() const { return m_title; }
    KitButton* countButton() const { return m_count; }
    KitButton* writeOffButton() const { return m_writeOff; }
    KitButton* openButton() const { return m_open; }

    QCoro::Task<> _run(bool writeOff);

private:
    Json m_batch;
    std::function<void()> m_onOpen;
    KitText* m_title = nullptr;
    QList<QPair<KitText*, KitText*>> m_rows;
    KitButton* m_count = nullptr;
    KitButton* m_writeOff = nullptr;
    KitButton* m_open = nullptr;
};

// The dialogs of the two actions; each closes its sheet with the values typed (a QVariantMap), or
// dismisses it on "Cancel".
class _CountDialog : public QWidget {
    Q_OBJECT
public:
    _CountDialog(const Json& batch, AppSheet* sheet, QWidget* parent = nullptr);
    QLineEdit* unitsEdit() const;
    QLineEdit* noteEdit() const;
    KitText* question() const { return m_question; }
    KitButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }

private:
    KitText* m_question;
    FormField* m_units;
    FormField* m_note;
    KitButton* m_save;
    KitButton* m_cancel;
};

class _WriteOffDialog : public QWidget {
    Q_OBJECT
public:
    _WriteOffDialog(const Json& batch, AppSheet* sheet, QWidget* parent = nullptr);
    QString reason() const { return m_reason; }
    FilterChipsRow* reasons() const { return m_reasons; }
    QLineEdit* noteEdit() const;
    KitText* sentence() const { return m_sentence; }
    KitButton* writeOffButton() const { return m_confirm; }
    KitButton* cancelButton() const { return m_cancel; }

private:
    QString m_reason;
    KitText* m_sentence;
    FilterChipsRow* m_reasons;
    FormField* m_note;
    KitButton* m_confirm;
    KitButton* m_cancel;
};

// The count: true when a count was saved.
QCoro::Task<bool> _count(QWidget* context, Json batch);
// The write-off: true when the batch was written off.
QCoro::Task<bool> _writeOff(QWidget* context, Json batch);

// A count typed into the field: none when it is empty, not a number or below 0.
std::optional<double> _countOf(const QString& typed);

}  // namespace kasro
