/*
 * Runs a widget-building callback inside a try block and returns either the built widget or a
 * FailedPart notice. A warning is logged when the callback returns null, throws a standard
 * exception or throws anything else.
 */
#include "widgets/guarded.h"

#include <QDebug>
#include <QVBoxLayout>
#include <exception>

#include "core/theme.h"
#include "widgets/kit_text.h"

namespace kasro {

FailedPart::FailedPart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("failedPart"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 16, 16, 16);
    auto* text = new KitText(QStringLiteral("This part could not be shown. Please go back and try again."),
                             TextStyle{14, 400, 0, 0, &AppColors::muted});
    text->setAlignment(Qt::AlignHCenter);
    text->setFit(KitText::Fit::Wrap);
    box->addStretch(1);
    box->addWidget(text);
    box->addStretch(1);
}

QWidget* buildGuarded(const std::function<QWidget*()>& build) {
    try {
        // A null return counts as a failure too, so the caller gets a widget back on every path.
        if (QWidget* part = build()) return part;
        qWarning().noquote() << "Widget build error: no widget";
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Widget build error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << "Widget build error: unknown";
    }
    // Every failure path ends here. The notice has no parent, so the caller owns it just as it
    // would own a built part.
    return new FailedPart;
}

}  // namespace kasro
