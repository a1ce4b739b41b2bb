/*
 * Shows one sale or quotation document as a card. rebuild asks docBody to lay out the document
 * with fixed options, wraps the result in an AppCard and replaces the previous card. docLineTexts
 * is the hook handed to docBody for the texts under a line's name, and it reads optional fields
 * from the line's JSON through field. The card is rebuilt when the document is set and on every
 * look change, and shownTexts reads back the visible text of the current card.
 */
#include "screens/sales/doc_card.h"

#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/receipt/receipt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/receipt_actions.h"

namespace kasro {

namespace doc_card {

// Turns translation off before setting the text, so data such as a note shows as it stands.
// Strings that need translating are passed through kasro::tr by the caller.
KitText* lineText(const QString& text, TextStyle style) {
    auto* t = new KitText(QString(), style);
    t->setTranslated(false);
    t->setText(text);
    return t;
}

// Gives null Json when m is not an object or lacks the key, so callers can read optional fields of
// any value without checking first.
Json field(const Json& m, const char* key) { return m.is_object() && m.contains(key) ? m[key] : Json(); }

// Under a line's name: quantity and rate, note, serials, warranty, and the batch of a sale.
void docLineTexts(QVBoxLayout* texts, const Json& line, bool quote, const QString& currency) {
    const ColorFn muted = &AppColors::muted;
    // Quantity and rate always show, with amounts formatted in the given currency.
    texts->addWidget(lineText(Receipt::qtyRate(line, [&](double v) { return Fmt::money(v, currency); }),
                              TextStyle{12.5, 400, 0, 0, muted}));
    // Each optional line below appears only when its trimmed text is non-empty.
    if (const QString note = asStr(field(line, "note")).trimmed(); !note.isEmpty()) {
        KitText* n = lineText(note, TextStyle{12.5, 400, 0, 0, muted});
        QFont italic = n->font();
        italic.setItalic(true);
        n->setFont(italic);
        n->setObjectName(QStringLiteral("docLineNote"));
        texts->addWidget(n);
    }
    // Serials are joined with commas. For example, entries "A1" and " B2 " show as "IMEI or
    // serial: A1, B2".
    if (const QStringList serials = DocCard::_serials(line); !serials.isEmpty())
        texts->addWidget(lineText(
            kasro::tr(QStringLiteral("IMEI or serial")) + QStringLiteral(": ") + serials.join(QStringLiteral(", ")),
            TextStyle{12}));
    if (const QString until = asStr(field(line, "warranty_until")).trimmed(); !until.isEmpty()) {
        Json args = Json::object();
        // The date is formatted by Fmt::date and filled into the {date} slot of the translated
        // template.
        args["date"] = Fmt::date(until);
        texts->addWidget(lineText(kasro::tr(QStringLiteral("Warranty until {date}"), args), TextStyle{12}));
    }
    // The batch shows only when quote is false, even if a quote line carries one.
    if (const QString batch = Receipt::batchText(line); !quote && !batch.isEmpty())
        texts->addWidget(lineText(batch, TextStyle{11.5, 400, 0, 0, muted}));
}

}  // namespace doc_card

using doc_card::docLineTexts;
using doc_card::field;

// The outer layout is made first, because rebuild adds the card through layout().
DocCard::DocCard(Json doc, QWidget* parent) : QWidget(parent), m_doc(std::move(doc)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole card is rebuilt on each look change.
    onLookChanged(this, [this] { rebuild(); });
    rebuild();
}

void DocCard::setDoc(Json doc) {
    m_doc = std::move(doc);
    rebuild();
}

// Keeps only non-empty trimmed entries. A missing or non-array serials field gives an empty list,
// and ["", " X "] gives ["X"].
QStringList DocCard::_serials(const Json& line) {
    QStringList out;
    const Json list = field(line, "serials");
    if (!list.is_array()) return out;
    for (const Json& s : list) {
        const QString text = asStr(s).trimmed();
        if (!text.isEmpty()) out << text;
    }
    return out;
}

// Collects the shown text of every KitText under the current card, skipping empty ones. Returns an
// empty list when there is no card.
QStringList DocCard::shownTexts() const {
    QStringList out;
    if (!m_body) return out;
    for (const KitText* t : m_body->findChildren<KitText*>())
        if (!t->shownText().isEmpty()) out << t->shownText();
    return out;
}

void DocCard::rebuild() {
    QWidget* body = docBody(m_doc, DocBodyOptions{.logo = false,
                                                  .makerLine = false,
                                                  .saleNote = false,
                                                  .keepDateBlanks = true,
                                                  .everyLinePicture = true,
                                                  .iconSize = 34,
                                                  .lineTexts = docLineTexts});
    auto* card = new AppCard(body, CardOptions{.insets = QMargins(16, 16, 16, 16)});
    // The old card is hidden at once, so it leaves the view in this pass, while its deletion waits
    // for the event loop.
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = card;
    layout()->addWidget(card);
}

}  // namespace kasro
