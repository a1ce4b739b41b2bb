// The system print dialog and PDF output with Qt's printer and PDF writer.
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <memory>

#include "platform/plugin_entry_points.h"
#include "platform/printing.h"

namespace kasro {
namespace {

class QtPrinting final : public Printing {
public:
    QCoro::Task<PrintOutcome> print(QWidget* parent, PrintDocument document) override {
        if (!document.draw) co_return PrintOutcome::Failed;
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(document.name);
        printer->setPageLayout(document.layout);
        // The system dialog keeps the platform's look: no parent to inherit the application's
        // style sheet from, the style's own palette, and modal over the application instead.
        QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), nullptr);
        dialog->setProperty(kPlatformLookProperty, true);
        dialog->setPalette(dialog->style()->standardPalette());
        dialog->setWindowModality(Qt::ApplicationModal);
        if (parent && parent->window()) {
            const QRect over = parent->window()->frameGeometry();
            dialog->adjustSize();
            dialog->move(over.center() - dialog->rect().center());
        }
        auto finished = qCoro(dialog.data(), &QDialog::finished);
        dialog->open();
        const int result = co_await std::move(finished);
        if (dialog) dialog->deleteLater();
        if (result != QDialog::Accepted) co_return PrintOutcome::Cancelled;
        if (!printer->isValid()) co_return PrintOutcome::Failed;
        // The paper picked in the dialog stays: documents lay out for the page the device reports.
        co_return document.draw(*printer) ? PrintOutcome::Printed : PrintOutcome::Failed;
    }

    QByteArray pdf(const PrintDocument& document) override { return renderPdf(document); }
};

}  // namespace
}  // namespace kasro

void KasroPrintingPluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar)) r->addPrinting(std::make_unique<kasro::QtPrinting>());
}
