// The system print dialog and PDF output of documents the application draws.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace kasro {

// A document that draws itself on any paged device (printer or PDF writer) in the page layout the
// device has; it starts new pages with device.newPage(). Returns false when it could not be drawn.
struct PrintDocument {
    QString name;        // job and file name, without extension
    QPageLayout layout;  // the page format the application asks for
    std::function<bool(QPagedPaintDevice& device)> draw;
};

// Draws the document into PDF bytes; empty when it could not be drawn.
QByteArray renderPdf(const PrintDocument& document);

enum class PrintOutcome { Printed, Cancelled, Failed };

// A window with this property set to true keeps the platform's own look: the application's style
// sheet stays off it (the system print dialog).
inline constexpr char kPlatformLookProperty[] = "kasroPlatformLook";

class Printing {
public:
    virtual ~Printing() = default;
    // Shows the print dialog and prints the document on the chosen printer.
    virtual QCoro::Task<PrintOutcome> print(QWidget* parent, PrintDocument document) = 0;
    // The document as PDF bytes; empty when it could not be drawn.
    virtual QByteArray pdf(const PrintDocument& document) = 0;
};

}  // namespace kasro
