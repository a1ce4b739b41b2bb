// Buttons of the kit: one painted button with a typed style, the web buttons, the busy button
// and the spinner.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "widgets/fonts.h"
#include "widgets/kit_text.h"

namespace kasro {

// How a button looks. Colours are functions read at paint time; an empty one means none.
struct ButtonStyle {
    ColorFn background;
    ColorFn foreground;
    ColorFn border;
    double borderWidth = 0;
    ColorFn disabledBackground;
    ColorFn disabledForeground;
    QSize minimumSize{0, 40};  // on the wide layout, or always when narrowMinHeight is 0
    int narrowMinHeight = 0;   // minimum height on the narrow layout; 0: as minimumSize
    int paddingH = 16;
    int paddingV = 0;
    double radius = 8;  // negative: fully curved ends
    double fontPx = 13.5;
    int weight = 600;
    double iconPx = 18;
    int iconGap = 8;
};

// The accent button: accent fill, amberOn text and icon, 16 by 0 insets, radius 8, no elevation.
ButtonStyle amberButtonStyle(QSize minimumSize = {0, 40});
// The theme's button looks for the layout of `context` (wide: the denser desktop variant).
ButtonStyle filledButtonStyle(const QWidget* context);
ButtonStyle outlinedButtonStyle(const QWidget* context);
ButtonStyle textButtonStyle(const QWidget* context);
// A filled button in the danger red (confirmations of deletes).
ButtonStyle dangerButtonStyle(const QWidget* context);

// A spinning arc; turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(int diameter, double stroke, ColorFn color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    double m_stroke;
    ColorFn m_color;
    int m_angle = 0;
    QTimer m_timer;
};

// The kit's painted push button: optional icon, translated label, a style, an optional busy look.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    KitButton(const QString& label, const Icon& icon, ButtonStyle style, QWidget* parent = nullptr);
    // Style chosen again for the layout whenever the window crosses the wide threshold.
    KitButton(const QString& label, const Icon& icon, std::function<ButtonStyle(const QWidget*)> styleOf,
              QWidget* parent = nullptr);

    void setLabel(const QString& english);
    QString label() const { return m_label; }
    QString shownLabel() const { return m_shown; }
    void setIconName(const Icon& icon);
    Icon iconName() const { return m_icon; }
    void setButtonStyle(ButtonStyle style);
    const ButtonStyle& buttonStyle() const { return m_style; }
    // Cut the label with an ellipsis when narrow (else it is shrunk to fit, never wrapped).
    void setElideLabel(bool on) {
        m_elide = on;
        update();
    }
    // Off: the label is shown as given (texts made of English pieces and numbers).
    void setTranslated(bool on) {
        m_translated = on;
        retranslate();
    }
    // The action run on a press; none makes the button disabled.
    void setOnPressed(std::function<void()> action);

    // Busy: a spinner in the label's place; the button keeps its enabled look and presses do nothing.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void init();
    void retranslate();
    QSize minimumFor() const;
    QFont labelFont() const;

    QString m_label;
    QString m_shown;
    Icon m_icon;
    ButtonStyle m_style;
    std::function<ButtonStyle(const QWidget*)> m_styleOf;
    std::function<void()> m_action;
    bool m_translated = true;
    bool m_elide = false;
    bool m_busy = false;
    bool m_hover = false;
    bool m_keyFocus = false;  // the focus came from the keyboard: show the ring
    Spinner* m_spinner = nullptr;
};

enum class WebButtonKind { primary, amber, outline };

// The desktop button: icon 18, 8 of space and the label 13.5/600 at its own width; at least 40 high.
class WebButton : public KitButton {
    Q_OBJECT
public:
    WebButton(const QString& label, const Icon& icon, std::function<void()> onPressed,
              WebButtonKind kind = WebButtonKind::primary, QWidget* parent = nullptr);
    WebButtonKind kind() const { return m_kind; }
    static ButtonStyle styleFor(WebButtonKind kind);

private:
    WebButtonKind m_kind;
};

// A filled button in the theme's style that shows a white spinner while busy; a form's save button.
class BusyButton : public KitButton {
    Q_OBJECT
public:
    BusyButton(const QString& label, std::function<void()> onPressed, bool busy = false, const Icon& icon = {},
               QWidget* parent = nullptr);
};

}  // namespace kasro
