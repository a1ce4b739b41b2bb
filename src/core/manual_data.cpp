/*
 * Serves the manual page's needs: it picks a section's text in one language, builds a lower-cased
 * search text, filters sections by role and query, splits text at "**" marks into bold and plain
 * pieces, and maps icon names to glyph names. filterManual runs over manualSections() and relies
 * on manualText and manualSearchText, and boldNames builds on boldPieces.
 */
#include "core/manual_data.h"

#include <QHash>

namespace kasro {

const ManualText& manualText(const ManualSection& section, bool urdu) { return urdu ? section.ur : section.en; }

QString manualSearchText(const ManualText& text) {
    QStringList parts{text.title, text.intro};
    parts << text.steps << text.tips;
    // Lower-cased so it meets the lower-cased query. The "**" marks stay in, so "Tap **Save**"
    // gives "tap **save**", which the query "tap save" does not match.
    return parts.join(QLatin1Char(' ')).toLower();
}

QList<const ManualSection*> filterManual(const QString& query, bool forMyRole, const QString& role, bool urdu) {
    const QString q = query.trimmed().toLower();
    QList<const ManualSection*> out;
    for (const ManualSection& s : manualSections()) {
        // QStringList::contains compares case-sensitively here, so the role must be spelled
        // exactly as listed.
        if (forMyRole && !s.roles.contains(role)) continue;
        // An empty or blank query skips the text test, so every section that passed the role
        // filter is kept.
        if (!q.isEmpty() && !manualSearchText(manualText(s, urdu)).contains(q)) continue;
        // Holds pointers into the vector that manualSections() returns, not copies.
        out << &s;
    }
    return out;
}

std::vector<std::pair<QString, bool>> boldPieces(const QString& text) {
    std::vector<std::pair<QString, bool>> out;
    // "Tap **Save** now" splits into "Tap ", "Save", " now". The pieces sit between marks, so odd
    // indices are the marked parts.
    const QStringList pieces = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (!pieces[i].isEmpty()) out.emplace_back(pieces[i], i % 2 == 1);
    return out;
}

QStringList boldNames(const QString& text) {
    QStringList out;
    for (const auto& [piece, bold] : boldPieces(text))
        if (bold) out << piece;
    return out;
}

QString manualIconGlyph(const QString& name) {
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("bank"), QStringLiteral("account_balance")},
        {QStringLiteral("boxes"), QStringLiteral("warehouse")},
        {QStringLiteral("branches"), QStringLiteral("account_tree")},
        {QStringLiteral("cart"), QStringLiteral("shopping_cart")},
        {QStringLiteral("chart"), QStringLiteral("bar_chart")},
        {QStringLiteral("database"), QStringLiteral("cloud_sync")},
        {QStringLiteral("expiry"), QStringLiteral("alarm")},
        {QStringLiteral("help"), QStringLiteral("help")},
        {QStringLiteral("home"), QStringLiteral("home")},
        {QStringLiteral("lock"), QStringLiteral("verified_user")},
        {QStringLiteral("medicine"), QStringLiteral("shopping_bag")},
        {QStringLiteral("product"), QStringLiteral("shopping_bag")},
        {QStringLiteral("phone"), QStringLiteral("smartphone")},
        {QStringLiteral("printer"), QStringLiteral("print")},
        {QStringLiteral("quote"), QStringLiteral("request_quote")},
        {QStringLiteral("receipt"), QStringLiteral("receipt_long")},
        {QStringLiteral("rocket"), QStringLiteral("rocket_launch")},
        {QStringLiteral("sheet"), QStringLiteral("table_chart")},
        {QStringLiteral("shield"), QStringLiteral("shield")},
        {QStringLiteral("supplier"), QStringLiteral("local_shipping")},
        {QStringLiteral("tag"), QStringLiteral("sell")},
        {QStringLiteral("team"), QStringLiteral("groups")},
        {QStringLiteral("truck"), QStringLiteral("inventory_2")},
        {QStringLiteral("users"), QStringLiteral("people")},
        {QStringLiteral("wallet"), QStringLiteral("account_balance_wallet")},
    };
    // A name missing from the table, including an empty one, falls back to "article".
    return glyphs.value(name, QStringLiteral("article"));
}

}  // namespace kasro
