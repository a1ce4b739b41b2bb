// The icon picker sheet (search, style chips, result tiles) and the "Icon (optional)" row of the
// product and category forms that opens it, suggests an icon or removes it.
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/fonts.h"

class QStackedWidget;
class QScrollArea;
class QSvgRenderer;

namespace kasro {

class AppSheet;
class IconGlyph;
class ItemIcon;
class KitButton;
class KitText;
class SearchField;
class Spinner;

// One result: the icon at 30 by 30 once the store has it, a spinner meanwhile, a broken-image
// glyph when the store has none or it cannot be drawn. Tapping reports the icon name.
class PickTile : public QAbstractButton {
    Q_OBJECT
public:
    PickTile(const QString& name, bool current, QWidget* parent = nullptr);
    ~PickTile() override;
    QString name() const { return m_name; }
    std::optional<QString> svg() const { return m_svg; }
    bool failed() const { return m_failed; }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void setSvg(std::optional<QString> svg);
    QString m_name;
    bool m_current;
    std::optional<QString> m_svg;
    std::unique_ptr<QSvgRenderer> m_renderer;
    bool m_failed = false;
    Spinner* m_spinner;
};

// The tiles in rows, each at most 64 wide, 6 apart.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(QWidget* parent = nullptr);
    void setTiles(const QList<PickTile*>& tiles);
    const QList<PickTile*>& tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<PickTile*> m_tiles;
};

class IconPicker : public QWidget {
    Q_OBJECT
public:
    // name: the item's name as typed (its cleaned words are searched at once); current: the icon now chosen.
    IconPicker(const QString& name, const QString& current, QWidget* parent = nullptr);

    QString status() const { return m_status; }
    QString style() const { return m_style; }
    QStringList results() const { return m_results; }
    int generation() const { return m_gen; }
    SearchField* searchField() const { return m_search; }
    QList<KitButton*> styleChips() const { return m_chips; }
    TileGrid* grid() const { return m_grid; }
    KitText* stateText() const { return m_stateText; }

    void setStyle(const QString& style);
    // Runs the search of the current text now.
    void _find();
    // Shows a state as a search would leave it (the gallery).
    void _show(const QString& status, const QStringList& results);

Q_SIGNALS:
    void picked(const QString& name);

private:
    QCoro::Task<> _run(QString text, QString style, int gen);
    void sync();

    QString m_current;
    QString m_style = QStringLiteral("all");
    QString m_status = QStringLiteral("idle");
    QStringList m_results;
    int m_gen = 0;
    SearchField* m_search;
    QList<KitButton*> m_chips;
    QStackedWidget* m_stack;
    QWidget* m_spinnerPage;
    QWidget* m_messagePage;
    IconGlyph* m_stateGlyph;
    KitText* m_stateText;
    QScrollArea* m_scroll;
    TileGrid* m_grid;
};

// Opens the picker in the application's sheet; ends with the tapped icon name, none otherwise.
QCoro::Task<std::optional<QString>> pickIcon(QWidget* context, QString name, QString current);

class IconField : public QWidget {
    Q_OBJECT
public:
    IconField(QString value, std::function<void(QString)> onChanged, std::function<QString()> nameOf, Icon fallback,
              QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return m_value; }
    bool isBusy() const { return m_busy; }
    ItemIcon* tile() const { return m_tile; }
    KitButton* chooseButton() const { return m_choose; }
    KitButton* suggestButton() const { return m_suggest; }
    QAbstractButton* removeButton() const { return m_remove; }

    QCoro::Task<> _choose();
    QCoro::Task<> _suggest();

private:
    void sync();

    QString m_value;
    std::function<void(QString)> m_onChanged;
    std::function<QString()> m_nameOf;
    Icon m_fallback;
    bool m_busy = false;
    KitText* m_label;
    ItemIcon* m_tile;
    KitButton* m_choose;
    KitButton* m_suggest;
    QAbstractButton* m_remove;
};

}  // namespace kasro
