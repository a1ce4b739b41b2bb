// Sharing a PDF on a desktop without a share sheet: the user saves it where they choose and it
// opens in the desktop's default application.
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

#include "platform/plugin_entry_points.h"

namespace kasro {
namespace {

// A bare file name ending in ".pdf"; the application's name never chooses the folder.
QString pdfFileName(const QString& requested) {
    // Backslashes become slashes so that fileName() also strips Windows-style folders. For
    // example, "..\\out\\May sales" becomes "May sales.pdf".
    QString name = QFileInfo(QString(requested).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName().trimmed();
    // Empty names and names starting with a dot fall back to document.pdf.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("document.pdf");
    // The suffix test ignores case, so "Report.PDF" stays as it is.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
    return name;
}

class DesktopSharing final : public Sharing {
public:
    // The save dialog starts in the Documents folder with the cleaned file name suggested.
    QCoro::Task<ShareResult> sharePdf(QWidget* parent, QByteArray pdf, QString fileName) override {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QPointer<QFileDialog> dialog = new QFileDialog(parent);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(QStringLiteral("PDF (*.pdf)"));
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
        dialog->setDirectory(folder);
        dialog->selectFile(pdfFileName(fileName));
        auto finished = qCoro(dialog.data(), &QDialog::finished);
        dialog->open();
        const int answer = co_await std::move(finished);
        // A destroyed dialog, a cancel or an empty selection all return a default ShareResult.
        if (!dialog) co_return ShareResult{};
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (answer != QDialog::Accepted || chosen.isEmpty()) co_return ShareResult{};

        ShareResult result;
        result.path = chosen.constFirst();
        // QSaveFile writes to a temporary file and only replaces the target on commit. An open
        // failure, a short write or a failed commit therefore leaves any existing file untouched
        // and is reported as Failed.
        QSaveFile file(result.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
            result.status = ShareResult::Failed;
            result.error = file.errorString();
            co_return result;
        }
        result.status = ShareResult::Shared;
        // Once the file is written, the status stays Shared even if opening it fails; only the
        // error text is set.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(result.path)))
            result.error = QStringLiteral("The file was saved but could not be opened.");
        co_return result;
    }
};

}  // namespace
}  // namespace kasro

void KasroSharingPluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar)) r->addSharing(std::make_unique<kasro::DesktopSharing>());
}
