// Translation of the screen texts into Roman Urdu.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/json_fwd.h"

namespace kasro {

// Gives the text in the current app language (Lang), then fills its "{name}" placeholders
// from args in the map's own order: text as it is, null as "", anything else as its text form.
// Code always passes the English text, whole; a sentence joined at run time finds no entry.
QString tr(const QString& text);
QString tr(const QString& text, const Json& args);

namespace i18n {

// One translation table as stored: its file name and its pairs in file order.
struct Table {
    QString name;
    std::vector<std::pair<QString, QString>> pairs;
};

// Reads one table file's text; every problem (not an object, a key twice, a value that is not
// text) is added to problems.
Table parseTable(const QString& name, const QByteArray& bytes, QStringList* problems);

// The twelve tables in lookup order (loaded once, on first use, from the compiled-in resources).
const std::vector<Table>& tables();

// Problems found while loading (an unreadable file, a key twice in one table); empty when sound.
const QStringList& loadProblems();

// The Roman Urdu entry of the text (the earliest table that has it wins), or a null QString.
QString urduOf(const QString& text);

// Fills the placeholders without translating.
QString fill(QString text, const Json& args);

// Tests: while on, every text tr is asked for that has no entry in any table is kept (an entry that
// translates a text to itself is an entry), whatever the current language. Not kept: texts without a
// letter, and texts tr itself gave out while recording (a translated text handed on to an element
// that translates again). Turning it on empties the list. Safe from any thread.
void recordMisses(bool on);
// The texts kept since recording started, each once, in the order first asked.
QStringList recordedMisses();

}  // namespace i18n
}  // namespace kasro
