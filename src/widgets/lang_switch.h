// The two language switches: the settings card with one chip per language and the drawer's pill.
// Both only show and set Lang; the language names are shown as written in both languages.
#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace kasro {

class KitText;

// One language chip of the card: selected while its language is in force.
class LangChip : public QAbstractButton {
    Q_OBJECT
public:
    LangChip(const QString& code, const QString& name, QWidget* parent = nullptr);
    QString code() const { return m_code; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_code;
};

// The settings card: a short explanation and the chips "English" and "Roman Urdu".
class LanguageCard : public QWidget {
    Q_OBJECT
public:
    explicit LanguageCard(QWidget* parent = nullptr);
    LangChip* englishChip() const { return m_english; }
    LangChip* urduChip() const { return m_urdu; }

private:
    void follow();

    LangChip* m_english;
    LangChip* m_urdu;
};

// The drawer's pill, drawn in white for the drawer's primary colour: the current language's name;
// a tap switches to the other language.
class LangToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit LangToggle(QWidget* parent = nullptr);
    // The name shown: "Roman Urdu" or "English".
    QString shownName() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow();
};

}  // namespace kasro
