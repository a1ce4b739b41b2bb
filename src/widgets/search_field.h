// SearchField: the application's search box. Reports the trimmed text after a pause in typing
// (debounce), at once on Enter (then submits) and at once when cleared.
#pragma once

#include <QWidget>

#include "core/kit_timer.h"

class QLineEdit;

namespace kasro {

class KitButton;
class IconGlyph;

class SearchField : public QWidget {
    Q_OBJECT
public:
    // debounceMs: 350 by default (the selling screen uses 120, the purchase form 200).
    explicit SearchField(const QString& hint = QStringLiteral("Search"), int debounceMs = 350,
                         QWidget* parent = nullptr);

    // The box's editor: screens read, fill or clear its text and move the focus into it. Setting
    // the text from code reports nothing; typing does.
    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    void setAutofocus(bool on) { m_autofocus = on; }
    int debounceMs() const { return m_debounceMs; }
    void setDebounceMs(int ms) { m_debounceMs = ms; }
    bool isPending() const { return m_timer.isActive(); }
    KitButton* clearButton() const { return m_clear; }

    // The clear button's action: empties the box and reports "" at once.
    void clear();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changed(const QString& text);
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout(bool wide);
    void retranslate();
    void syncClear();
    void reportNow();

    QString m_hint;
    int m_debounceMs;
    bool m_autofocus = false;
    bool m_shownOnce = false;
    bool m_wide = false;
    QLineEdit* m_edit;
    IconGlyph* m_icon;
    KitButton* m_clear;
    KitTimer m_timer;
};

}  // namespace kasro
