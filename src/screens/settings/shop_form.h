// The shop profile on the settings page: the editable form for owners and managers (with the logo)
// and the logo's reduction to the one stored form.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace kasro {

class BusyButton;
class FormField;
class KitButton;
class ShopLogo;

// The largest picture file read for a logo (15 MiB).
constexpr qint64 kLogoFileLimit = 15 * 1024 * 1024;

// The logo text of a picture file's bytes: at most 240 pixels on its longer side, PNG while that
// stays within 90,000 bytes, else JPEG (quality 82) on white, as "data:image/...;base64,...".
// None when the bytes are no picture the decoder reads (under its allocation limit).
std::optional<QString> shrinkLogo(const QByteArray& bytes);
// The logo tag: the first 12 hexadecimal digits of the SHA-1 of the logo text; empty for no logo.
QString logoTag(const QString& logo);

class _ShopForm : public QWidget {
    Q_OBJECT
public:
    explicit _ShopForm(QWidget* parent = nullptr);

    // A tax percent as text: whole numbers without decimals, else the shortest decimal form.
    static QString _taxText(double x);

    FormField* field(const QString& key) const;
    QString logo() const { return m_logo; }
    bool picking() const { return m_picking; }
    bool saving() const { return m_saving; }
    KitButton* pickButton() const { return m_pick; }
    KitButton* removeButton() const { return m_remove; }
    BusyButton* saveButton() const { return m_save; }
    ShopLogo* preview() const { return m_preview; }

    QCoro::Task<> _pickLogo();
    QCoro::Task<> _save();
    // Reads a picked file and reduces it (tests give the path).
    QCoro::Task<> _useFile(QString path);

private:
    void syncLogo();

    QList<std::pair<QString, FormField*>> m_fields;
    QString m_logo;
    bool m_picking = false;
    bool m_saving = false;
    QWidget* m_previewBox;
    ShopLogo* m_preview = nullptr;
    KitButton* m_pick;
    KitButton* m_remove;
    BusyButton* m_save;
};

}  // namespace kasro
