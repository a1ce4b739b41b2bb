/*
 * Builds the card from the document with docBody, leaving out logo, maker line and sale note and
 * keeping blank date rows, and hands the line rows to a single DocLines widget. The whole body is
 * built again on construction, on setDoc and on each look change. shownTexts reads back whatever
 * the current body shows, from its KitText and DocLines children.
 */
#include "screens/common/doc_card.h"

#include <QVBoxLayout>

#include "core/records.h"
#include "screens/common/doc_lines.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/receipt_actions.h"

namespace kasro {

DocCard::DocCard(Json doc, QWidget* parent) : QWidget(parent), m_doc(std::move(doc)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Registered before the first build, so every later look change builds a fresh body with the
    // new colours and fonts.
    onLookChanged(this, [this] { rebuild(); });
    rebuild();
}

void DocCard::setDoc(Json doc) {
    m_doc = std::move(doc);
    rebuild();
}

QStringList DocCard::_serials(const Json& line) {
    QStringList out;
    const Json list = fieldOf(line, "serials");
    // A missing or non-array serials field gives an empty list, so the line gets no serial row.
    if (!list.is_array()) return out;
    for (const Json& s : list) {
        const QString text = asStr(s).trimmed();
        if (!text.isEmpty()) out << text;
    }
    return out;
}

QStringList DocCard::shownTexts() const {
    QStringList out;
    if (!m_body) return out;
    for (const QWidget* w : m_body->findChildren<QWidget*>()) {
        if (const auto* t = qobject_cast<const KitText*>(w); t && !t->shownText().isEmpty()) out << t->shownText();
        if (const auto* lines = qobject_cast<const DocLines*>(w)) out << lines->shownTexts();
    }
    return out;
}

void DocCard::rebuild() {
    QWidget* body = docBody(
        m_doc, DocBodyOptions{.logo = false,
                              .makerLine = false,
                              .saleNote = false,
                              .keepDateBlanks = true,
                              .lines = [](const QList<Json>& lines, bool quote, const QString& currency) -> QWidget* {
                                  return new DocLines(lines, quote, currency);
                              }});
    auto* card = new AppCard(body, CardOptions{.insets = QMargins(16, 16, 16, 16)});
    // The old body leaves the layout and is hidden at once, but is deleted only when control
    // returns to the event loop, so nothing still running inside it is destroyed mid-call.
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = card;
    layout()->addWidget(card);
}

}  // namespace kasro
