// IconStore: icon names to SVG text, from the seed list, the icons folder on disk or the public
// icon API (batched); icon search and the suggestion of one icon for an item name.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace kasro {

class KitTimer;

// A search that reached none of the three hosts.
class IconSearchFailed : public std::runtime_error {
public:
    IconSearchFailed() : std::runtime_error("icon search failed") {}
};

class IconStore {
public:
    IconStore() = delete;

    static const QStringList& colourSets();
    static const QStringList& lineSets();

    static bool isIcon(const QString& value);
    static bool isColour(const QString& name);
    static std::optional<QString> cached(const QString& name);
    static QCoro::Task<std::optional<QString>> load(QString name);
    // Colour icons first; throws IconSearchFailed when no host answers.
    static QCoro::Task<QStringList> search(QString text, QString style = QStringLiteral("all"));
    static QCoro::Task<QString> suggest(QString name);
    static QString queryOf(const QString& name);
    // The search terms of a text: itself, then its words of 3 or more characters, last first.
    static QStringList termsOf(const QString& text);

    // The cache file of a valid icon name ("mdi__rice.svg").
    static QString cacheFileName(const QString& name);

    // Internals, open to tests that drive the gathering timer and read the queue.
    static KitTimer* _sendTimer();
    static void _send();
    static int _running();
    static int _queued();
    static bool _isMissing(const QString& name);
    // Forgets everything held in memory (tests: a fresh process).
    static void _reset();
};

// True when the SVG text is one QtSvg may draw: no scripts, no embedded or outside images, no
// entity declarations, no references outside the document.
bool isSafeSvg(const QString& svg);

}  // namespace kasro
