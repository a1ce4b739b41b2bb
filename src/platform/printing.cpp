/*
 * Renders a PrintDocument to PDF bytes by having it draw on a QPdfWriter that writes into memory.
 */
#include "platform/printing.h"

#include <QBuffer>
#include <QPdfWriter>

namespace kasro {

QByteArray renderPdf(const PrintDocument& document) {
    if (!document.draw) return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(document.name);
        writer.setCreator(QStringLiteral("Kasro"));
        writer.setPageLayout(document.layout);
        if (!document.draw(writer)) return {};
    }
    // The writer's scope has ended, so the finished PDF is in the buffer.
    return buffer.data();
}

}  // namespace kasro
