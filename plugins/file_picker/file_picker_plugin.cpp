// Picture files chosen with the desktop's file dialog.
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <memory>

#include "platform/plugin_entry_points.h"

namespace kasro {
namespace {

class QtFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickPicture(QWidget* parent, QString title) override {
        // The QPointer turns null if the dialog is destroyed while waiting, for example together
        // with its parent. In that case no path is returned.
        QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilter(QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
        dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        // The awaiter is made before open(), so a finished signal cannot be missed.
        auto finished = qCoro(dialog.data(), &QDialog::finished);
        dialog->open();
        const int result = co_await std::move(finished);
        if (!dialog) co_return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        dialog->deleteLater();
        // Only an accepted dialog with a selection gives a path, and only the first selected file
        // is used.
        if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
        co_return files.constFirst();
    }
};

}  // namespace
}  // namespace kasro

void KasroFilePickerPluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar)) r->addFilePicker(std::make_unique<kasro::QtFilePicker>());
}
