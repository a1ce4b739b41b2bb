// A row of segment buttons: one painted button per option, the chosen one filled.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>

namespace kasro {

// One button per option, in order; tapping reports the option, also when it is already chosen.
class SegButtons : public QWidget {
    Q_OBJECT
public:
    // Option and English label; a label may hold "{currency}", filled with the shop's currency.
    using Options = QList<std::pair<QVariant, QString>>;
    static QString shownLabel(const QString& english);
    SegButtons(QVariant value, Options options, std::function<void(const QVariant&)> onChanged, bool expand = false,
               int height = 36, QWidget* parent = nullptr);
    void setValue(const QVariant& value);
    // An icon before each label, in the options' order (an empty name for none).
    void setIcons(const QStringList& icons);
    QVariant value() const { return m_value; }
    const Options& options() const { return m_options; }
    QList<QAbstractButton*> buttons() const { return m_buttons; }

private:
    void fitButton(int index);
    QVariant m_value;
    Options m_options;
    QStringList m_icons;
    QList<QAbstractButton*> m_buttons;
};

}  // namespace kasro
