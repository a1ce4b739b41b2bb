// What the account, voucher and loan forms share: the dialog's heading, the money field with the
// currency in front, the first day their date pickers offer and a lenient field reader.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"

class QLineEdit;

namespace kasro {

class FormField;
class IconGlyph;

// Icon and title (translated) on one line.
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

// A money field: the shop's currency and a blank in front, thousands grouped while typing, at most
// two decimals, no minus. `signedInput` lets one leading minus stand (a stored negative amount).
FormField* _moneyField(const QString& label, bool signedInput = false);

// Puts the red required mark after the field's label (translated, following the language).
class RequiredLabel;
RequiredLabel* _markRequired(FormField* field, const QString& english);

// 1 January of the year ten years before today's.
QDate _firstPickDay();
// Today by the application's clock.
QDate _today();

}  // namespace kasro
