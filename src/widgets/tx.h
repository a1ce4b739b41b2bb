// Tx: a label for a fixed English text, shown in the app language.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <memory>
#include <optional>

#include "core/json_fwd.h"

namespace kasro {

enum class TxOverflow { Clip, Ellipsis };

// Presentation of the text; every option is optional and passed on to the shown text.
struct TxOptions {
    std::optional<QFont> font;    // text style: font
    std::optional<QColor> color;  // text style: colour
    std::optional<Qt::Alignment> alignment;
    int maxLines = 0;  // 0: no limit
    TxOverflow overflow = TxOverflow::Clip;
    bool softWrap = true;  // false: one line
};

// Shows tr(text, args) and shows it again, translated, whenever Lang changes: a screen that
// builds its fixed texts from Tx needs no retranslate code for them.
class Tx : public QLabel {
    Q_OBJECT
public:
    explicit Tx(const QString& english, const TxOptions& options = {}, QWidget* parent = nullptr);
    Tx(const QString& english, const Json& args, const TxOptions& options = {}, QWidget* parent = nullptr);

    const QString& english() const { return m_english; }
    void setEnglish(const QString& english);
    void setEnglish(const QString& english, const Json& args);
    // The whole translated text, before any line limit or ellipsis.
    const QString& fullText() const { return m_full; }
    const TxOptions& options() const { return m_options; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void layoutText();  // fits the full text into the width, the line limit and the overflow rule

    QString m_english;
    std::shared_ptr<const Json> m_args;  // none without placeholders to fill
    TxOptions m_options;
    QString m_full;
};

}  // namespace kasro
