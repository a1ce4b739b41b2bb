// The built-in user manual: its sections (manual_content.cpp) and the rules the manual page uses on
// them: the language's text, the search and role filter, and the "**" bold marks.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kasro {

// One language's text of a section. Any text may mark on-screen names with "**" pairs.
struct ManualText {
    QString title;
    QString intro;
    QStringList steps;
    QStringList tips;
};

struct ManualSection {
    QString key;
    QString icon;       // an icon name of the manual (manualIconGlyph maps it)
    QStringList roles;  // "owner", "manager", "cashier"
    ManualText en;
    ManualText ur;
};

// The manual, in the order it is shown.
const std::vector<ManualSection>& manualSections();

// The Roman Urdu text when urdu, else the English one.
const ManualText& manualText(const ManualSection& section, bool urdu);

// Title, intro, every step and every tip joined with single blanks, lower-cased ("**" kept).
QString manualSearchText(const ManualText& text);

// The sections left by the filters, in manual order: the role exactly among the section's roles
// (when forMyRole), and the trimmed lower-cased query inside manualSearchText of the chosen language.
QList<const ManualSection*> filterManual(const QString& query, bool forMyRole, const QString& role, bool urdu);

// The text cut at every "**": (piece, bold) in order, odd pieces bold, empty pieces left out. An
// unmatched "**" makes the rest bold.
std::vector<std::pair<QString, bool>> boldPieces(const QString& text);

// The bold pieces of a text, in order.
QStringList boldNames(const QString& text);

// The Material icon glyph of a manual icon name; an article icon for a name it does not know.
QString manualIconGlyph(const QString& name);

}  // namespace kasro
