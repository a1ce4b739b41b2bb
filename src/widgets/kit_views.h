// Placeholder views, headings, text rows and figure tiles of the kit.
#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/tone.h"

namespace kasro {

class IconBadge;
class KitButton;
class ChangeBadge;
class AppCard;
class Spinner;

// The theme's title styles (ink, weight 700).
TextStyle titleMediumStyle();
TextStyle titleSmallStyle(double px = 14);

// Centred: an ok icon badge of 60, the title, the optional message (muted) and the optional action.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const Icon& icon, const QString& title, const QString& message = {}, QWidget* action = nullptr,
               QWidget* parent = nullptr);
    KitText* titleLabel() const { return m_title; }
    KitText* messageLabel() const { return m_message; }

private:
    KitText* m_title;
    KitText* m_message = nullptr;
};

// Centred: a bad icon badge (Wi-Fi-off when network), "You are offline" or "Could not load", the
// message and an outlined "Try again" with a refresh icon.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(const QString& message, std::function<void()> onRetry, bool network = false, QWidget* parent = nullptr);
    void setError(const QString& message, bool network);
    KitText* headingLabel() const { return m_heading; }
    KitText* messageLabel() const { return m_message; }
    IconBadge* badge() const { return m_badge; }
    KitButton* retryButton() const { return m_retry; }

private:
    IconBadge* m_badge;
    KitText* m_heading;
    KitText* m_message;
    KitButton* m_retry;
};

// Centred: a 28 spinner (stroke 2.6) and the optional text, muted.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    KitText* textLabel() const { return m_text; }

private:
    KitText* m_text;
};

// A page's heading row: title (20/700) and optional subtitle, then the actions.
class PageHead : public QWidget {
    Q_OBJECT
public:
    PageHead(const QString& title, const QString& subtitle = {}, const QList<QWidget*>& actions = {},
             QMargins insets = {0, 0, 0, 16}, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    KitText* titleLabel() const { return m_title; }
    KitText* subtitleLabel() const { return m_subtitle; }

private:
    KitText* m_title;
    KitText* m_subtitle;
};

// A section's heading: the title in the small title style at 15, then the trailing element.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, QWidget* trailing = nullptr, QMargins insets = {2, 16, 2, 8},
                  QWidget* parent = nullptr);
    // Follow the layout: insets become deskHeadPad and switch at 900.
    void followLayout();
    KitText* titleLabel() const { return m_title; }

private:
    KitText* m_title;
};

// A one-pixel line across, in the theme's line colour unless given another.
class Divider : public QWidget {
public:
    explicit Divider(ColorFn color = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorFn m_color;
};

// A label (translated, muted) and a value (untranslated) pushed to the two ends.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString& label, const QString& value, bool bold = false, ColorFn valueColor = {},
            QWidget* parent = nullptr);
    void setValue(const QString& value);
    KitText* labelText() const { return m_label; }
    KitText* valueText() const { return m_value; }

private:
    KitText* m_label;
    KitText* m_value;
};

// A form field's label: the text as given (callers translate) and a red " *".
class RequiredLabel : public QWidget {
    Q_OBJECT
public:
    explicit RequiredLabel(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// One translated line, never wrapped, shrunk to fit (never enlarged).
class OneLine : public KitText {
    Q_OBJECT
public:
    explicit OneLine(const QString& text, TextStyle style = {}, QWidget* parent = nullptr);
};

// A key figure in a card: icon badge, upper-case label, optional change badge; the value; the sub.
class KpiTile : public QWidget {
    Q_OBJECT
public:
    KpiTile(const QString& label, const QString& value, const QString& sub, std::optional<double> change,
            const Icon& icon, Tone tone, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void setSub(const QString& sub);
    void setChange(std::optional<double> change);
    KitText* labelText() const { return m_label; }
    KitText* valueText() const { return m_value; }
    KitText* subText() const { return m_sub; }
    ChangeBadge* changeBadge() const { return m_change; }

private:
    KitText* m_label;
    KitText* m_value;
    KitText* m_sub;
    ChangeBadge* m_change;
};

// A figure tile: a toned icon square and the value, then the label and the optional sub.
class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(const Icon& icon, const QString& value, const QString& label, const QString& sub, Tone tone,
             ColorFn valueColor = {}, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setValue(const QString& value);
    KitText* valueText() const { return m_value; }
    KitText* labelText() const { return m_label; }
    KitText* subText() const { return m_sub; }
    AppCard* card() const { return m_card; }

private:
    AppCard* m_card;
    KitText* m_value;
    KitText* m_label;
    KitText* m_sub;
};

}  // namespace kasro
