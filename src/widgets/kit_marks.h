// Status marks of the kit: icon badge, pill, change badge, count badge, initials box, notice box;
// and initialsOf. All paint from the current palette at paint time.
#pragma once

#include <QMargins>
#include <QWidget>
#include <optional>

#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/tone.h"

namespace kasro {

// One or two capital letters for a name; "?" when it has none to take.
QString initialsOf(const QString& name);

// A bare icon glyph of a given size and colour.
class IconGlyph : public QWidget {
    Q_OBJECT
public:
    IconGlyph(const Icon& icon, double px, ColorFn color, QWidget* parent = nullptr);
    void setIconName(const Icon& icon);
    void setColor(ColorFn color);
    Icon iconName() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    double m_px;
    ColorFn m_color;
};

// A rounded square of the tone's background with the icon in the tone's foreground.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(const Icon& icon, Tone tone, int size, QWidget* parent = nullptr);
    void setTone(Tone tone);
    void setIconName(const Icon& icon);
    Tone tone() const { return m_tone; }
    Icon iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    Tone m_tone;
    int m_size;
};

// A label with fully curved ends in a tone: optional icon 13, then the translated text 12/700.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, Tone tone, const Icon& icon = {}, QWidget* parent = nullptr);
    void setText(const QString& english);
    void setTone(Tone tone);
    QString shownText() const { return m_shown; }
    Tone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    QString m_text;
    QString m_shown;
    Tone m_tone;
    Icon m_icon;
};

// The change of a figure against the previous period, in percent.
class ChangeBadge : public QWidget {
    Q_OBJECT
public:
    explicit ChangeBadge(double percent, QWidget* parent = nullptr);
    void setPercent(double percent);

    // The rules, for anyone that needs them without a widget.
    static Tone toneOf(double percent);
    static QString textOf(double percent);
    static bool isUp(double percent) { return percent >= 0; }

    Tone tone() const { return toneOf(m_percent); }
    QString text() const { return textOf(m_percent); }
    bool up() const { return isUp(m_percent); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_percent;
};

// A red pill with a count, "99+" from 100 on.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(int count, QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    static QString textOf(int count);
    QString text() const { return textOf(m_count); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pill's fill; none: the danger red.
    void setColor(ColorFn color) {
        m_color = std::move(color);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    ColorFn m_color;
};

// A 34 square with the initials of a name.
class InitialsBox : public QWidget {
    Q_OBJECT
public:
    explicit InitialsBox(const QString& name, ColorFn background = {}, ColorFn foreground = {},
                         QWidget* parent = nullptr);
    void setName(const QString& name);
    QString initials() const { return initialsOf(m_name); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    ColorFn m_bg;
    ColorFn m_fg;
};

struct NoticeOptions {
    QString title{};              // translated; empty for none
    Icon icon{};                  // empty: chosen by the tone
    QWidget* action = nullptr;    // a button, shown under the text at the right
    QWidget* trailing = nullptr;  // a small control at the end of the text's row (a close button)
    QMargins margin{};            // outside the box
};

// A tinted box with an icon, an optional title, the text and an optional action.
class NoticeBox : public QWidget {
    Q_OBJECT
public:
    NoticeBox(const QString& text, Tone tone, NoticeOptions options = {}, QWidget* parent = nullptr);
    void setText(const QString& english);
    void setTone(Tone tone);
    static Icon iconForTone(Tone tone);
    Icon iconName() const;
    KitText* textLabel() const { return m_text; }
    KitText* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone m_tone;
    NoticeOptions m_options;
    KitText* m_title = nullptr;
    KitText* m_text = nullptr;
    IconGlyph* m_icon = nullptr;
};

}  // namespace kasro
