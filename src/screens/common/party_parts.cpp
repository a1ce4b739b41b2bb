/*
 * Builds the texts and painting of a party's ledger rows, plus the head row with an icon, name and
 * phone. The text helpers turn one ledger entry into a title, a subtitle, a signed amount with its
 * colour and a balance line, and paint lays them out as two left lines beside two right-aligned
 * lines in a fixed 40 px row. painter wraps that into an IndexPainter that fetches each entry by
 * index when it paints. partyHead returns empty name and phone texts for the caller to fill.
 */
#include "screens/common/party_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/fmt.h"
#include "core/pay_methods.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/tone.h"

namespace kasro {

QString _ledgerKind(const QString& kind) {
    // Returns the English label; callers translate it. A kind not in the list is returned
    // unchanged.
    static const QList<QPair<QString, QString>> labels{
        {QStringLiteral("opening"), QStringLiteral("Opening balance")},
        {QStringLiteral("sale"), QStringLiteral("Sale")},
        {QStringLiteral("purchase"), QStringLiteral("Purchase")},
        {QStringLiteral("payment"), QStringLiteral("Payment")},
        {QStringLiteral("return"), QStringLiteral("Returned to supplier")}};
    for (const auto& [key, label] : labels)
        if (key == kind) return label;
    return kind;
}

QString _LedgerTile::title(const Json& entry) {
    const QString kind = asStr(fieldOf(entry, "kind"));
    const QString label = kasro::tr(_ledgerKind(kind));
    const QString ref = asStr(fieldOf(entry, "ref")).trimmed();
    // The trimmed reference follows the label after a space, so a sale with reference "INV-7"
    // reads "Sale INV-7"; without one the label stands alone.
    return ref.isEmpty() ? label : label + QLatin1Char(' ') + ref;
}

QString _LedgerTile::subtitle(const Json& entry) {
    const QString kind = asStr(fieldOf(entry, "kind"));
    QStringList parts;
    // Opening balances have no date line; every other kind starts with the day.
    if (kind != QLatin1String("opening")) parts << dayText(fieldOf(entry, "date"));
    const QString detail = asStr(fieldOf(entry, "detail"));
    if (kind == QLatin1String("payment")) {
        const Json& method = fieldOf(entry, "method");
        // Payments show the method's label, using the detail text as the method when the entry has
        // no method field.
        parts << kasro::tr(payMethodLabel(method.is_null() ? Json(toStd(detail)) : method));
    } else if (!detail.isEmpty()) {
        parts << detail;
    }
    return parts.join(QStringLiteral(" · "));
}

QString _LedgerTile::amount(const Json& entry, const QString& currency) {
    const double credit = asDouble(fieldOf(entry, "credit"));
    // A positive credit shows as "- " and its amount; otherwise the debit shows with "+ ", even
    // when it is 0, so credit 0 and debit 500 gives "+ " then 500 as money.
    if (credit > 0) return QStringLiteral("- ") + Fmt::money(credit, currency);
    return QStringLiteral("+ ") + Fmt::money(asDouble(fieldOf(entry, "debit")), currency);
}

QColor _LedgerTile::amountColor(const Json& entry) {
    // Teal for exactly the entries amount marks with "- ".
    return asDouble(fieldOf(entry, "credit")) > 0 ? AppColors::teal800() : AppColors::ink();
}

QString _LedgerTile::balance(const Json& entry, const QString& currency) {
    return kasro::tr(QStringLiteral("Balance {amount}"),
                     Json{{"amount", toStd(Fmt::money(asDouble(fieldOf(entry, "balance")), currency))}});
}

// Fixed at 40 whatever the width, the 22 + 18 of the two painted lines.
int _LedgerTile::height(int) { return 40; }

void _LedgerTile::paint(QPainter& p, const QRect& r) const { paint(p, r, entry, currency); }

void _LedgerTile::paint(QPainter& p, const QRect& r, const Json& entry, const QString& currency) {
    p.save();
    const QFont amountFont = uiFont(14.5, 800);
    const QFont balanceFont = uiFont(12, 400);
    const QString amountText = amount(entry, currency);
    const QString balanceText = balance(entry, currency);
    // The right column is as wide as the wider of the two right texts plus 2, and it is measured
    // first so the left texts get what remains.
    const int rightW = std::max(QFontMetrics(amountFont).horizontalAdvance(amountText),
                                QFontMetrics(balanceFont).horizontalAdvance(balanceText)) +
                       2;
    const QRect right(r.right() - rightW + 1, r.top(), rightW, r.height());
    p.setFont(amountFont);
    p.setPen(amountColor(entry));
    p.drawText(QRect(right.left(), r.top(), rightW, 22), Qt::AlignRight | Qt::AlignVCenter, amountText);
    p.setFont(balanceFont);
    p.setPen(AppColors::muted());
    p.drawText(QRect(right.left(), r.top() + 22, rightW, 18), Qt::AlignRight | Qt::AlignVCenter, balanceText);

    // The left texts stop 12 short of the right column and are elided to fit; the width is clamped
    // at 0 when the amounts take the whole row.
    const int textW = std::max(0, right.left() - r.left() - 12);
    p.setFont(uiFont(14.5, 700));
    p.setPen(AppColors::ink());
    p.drawText(QRect(r.left(), r.top(), textW, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(title(entry), Qt::ElideRight, textW));
    p.setFont(uiFont(12.5, 400));
    p.setPen(AppColors::muted());
    p.drawText(QRect(r.left(), r.top() + 22, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(subtitle(entry), Qt::ElideRight, textW));
    p.restore();
}

IndexPainter _LedgerTile::painter(std::function<const Json&(int index)> entryAt, QString currency) {
    // The height ignores the index; entryAt is called on each paint, so it must return an entry
    // that is valid for that index at that moment.
    return IndexPainter{.height = [](int, int width) { return height(width); },
                        .paint = [entryAt, currency](QPainter& p, const QRect& r, int index,
                                                     const RowPaintState&) { paint(p, r, entryAt(index), currency); }};
}

PartyHead partyHead(const QString& icon) {
    PartyHead head;
    head.row = new QHBoxLayout;
    head.row->setSpacing(12);
    head.row->addWidget(new IconBadge(icon, Tone::ok, 46), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    head.name = new KitText(QString(), titleMediumStyle());
    // Name and phone are the party's own data, so they are not translated.
    head.name->setTranslated(false);
    head.phone = new KitText(QString(), TextStyle{13, 400, 0, 0, &AppColors::muted});
    head.phone->setTranslated(false);
    names->addWidget(head.name);
    names->addWidget(head.phone);
    head.row->addLayout(names, 1);
    return head;
}

}  // namespace kasro
