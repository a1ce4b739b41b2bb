/*
 * Implements the screen table's lookups. Rows live in one list in insertion order, and each lookup
 * scans it linearly and returns the first match. Because add replaces rows by id, ids stay unique,
 * while tab, function key and alert resolve to whichever matching row comes first. allowed and
 * missing check a row against the signed-in session and a page's arguments, and build runs a row's
 * factory through buildGuarded.
 */
#include "widgets/screen_table.h"

#include <algorithm>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/records.h"
#include "widgets/guarded.h"

namespace kasro {

// A function-local static: one shared starter, created on first call and empty until something
// assigns to it.
ScreenStarter& screenStarter() {
    static ScreenStarter starter;
    return starter;
}

QString ScreenContext::text(const char* key) const { return asStr(fieldOf(args, key)); }
qint64 ScreenContext::number(const char* key) const { return asInt(fieldOf(args, key)); }
bool ScreenContext::flag(const char* key) const { return asBool(fieldOf(args, key)); }

// The permission string is split on '|' and passes when the session grants any one key, so "a|b"
// passes with only b granted; then the feature must be present, then when, if set, must return
// true.
bool ScreenRow::allowed() const {
    if (!permission.isEmpty()) {
        const Session& s = Session::instance();
        bool any = false;
        for (const QString& key : permission.split(QLatin1Char('|')))
            if (s.can(key)) {
                any = true;
                break;
            }
        if (!any) return false;
    }
    if (!feature.isEmpty() && !hasFeature(feature)) return false;
    // An unset when counts as passing.
    return !when || when();
}

QString ScreenRow::missing(const Json& args) const {
    for (const QString& key : needs) {
        // A non-object args reports the first needed key as missing; a row with no needs passes
        // any args.
        if (!args.is_object()) return key;
        const auto it = args.find(key.toStdString());
        // Only strings are checked for emptiness: a 0, false or empty array counts as present.
        if (it == args.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
            return key;
    }
    return {};
}

// Replacing in place keeps the old row's position, so menu ties and first-match lookups keep their
// order.
void ScreenTable::add(ScreenRow row) {
    for (ScreenRow& r : m_rows)
        if (r.id == row.id) {
            r = std::move(row);
            return;
        }
    m_rows.append(std::move(row));
}

const ScreenRow* ScreenTable::find(const QString& id) const {
    for (const ScreenRow& r : m_rows)
        if (r.id == id) return &r;
    return nullptr;
}

ScreenRow* ScreenTable::find(const QString& id) {
    for (ScreenRow& r : m_rows)
        if (r.id == id) return &r;
    return nullptr;
}

const ScreenRow* ScreenTable::tabRow(const QString& tab) const {
    for (const ScreenRow& r : m_rows)
        if (r.tabUse == ScreenRow::TabUse::Tab && r.tab == tab) return &r;
    return nullptr;
}

const ScreenRow* ScreenTable::forKey(const QString& key) const {
    for (const ScreenRow& r : m_rows)
        if (r.functionKey == key) return &r;
    return nullptr;
}

const ScreenRow* ScreenTable::forAlert(const QString& kind) const {
    if (kind.isEmpty()) return nullptr;
    for (const ScreenRow& r : m_rows)
        if (r.alert == kind) return &r;
    return nullptr;
}

QList<const ScreenRow*> ScreenTable::menu(const QString& group) const {
    QList<const ScreenRow*> out;
    for (const ScreenRow& r : m_rows)
        if (r.group && *r.group == group) out.append(&r);
    // stable_sort keeps table order among equal places: rows A(2), B(1), C(1) come out as B, C, A.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScreenRow* a, const ScreenRow* b) { return a->place < b->place; });
    return out;
}

QList<const ScreenRow*> ScreenTable::tabRows() const {
    QList<const ScreenRow*> out;
    for (const ScreenRow& r : m_rows)
        if (r.tabUse == ScreenRow::TabUse::Tab) out.append(&r);
    return out;
}

QString ScreenTable::menuKeyOf(const QString& title) const {
    for (const ScreenRow& r : m_rows)
        if (r.group && r.title == title && !r.functionKey.isEmpty()) return r.functionKey;
    return {};
}

QWidget* ScreenTable::build(const ScreenRow& row, const ScreenContext& context) {
    // The factory is copied out of the row into a local before the guarded call.
    const auto make = row.make;
    return buildGuarded([&make, &context] { return make(context); });
}

QWidget* ScreenTable::build(const QString& id, const ScreenContext& context) const {
    const ScreenRow* row = find(id);
    return row ? build(*row, context) : nullptr;
}

}  // namespace kasro
