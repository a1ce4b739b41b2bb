/*
 * The editable shop profile for managers: a logo box and fields seeded from the session, each with
 * its own rule, and a save that writes every value through Session::saveShop. The chosen logo is
 * held in m_logo as a data URL. Picking one runs _pickLogo, then _useFile, which runs readLogo and
 * shrinkLogo on a background thread; syncLogo then refreshes the preview and the buttons. The
 * flags m_picking and m_saving stop a second run from starting while one is in progress. Each
 * coroutine holds a QPointer and returns after an await if the form has been deleted.
 */
#include "screens/settings/shop_form.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/field_rules.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "platform/file_picker.h"
#include "platform/platform_registry.h"
#include "screens/common/shop_logo.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/item_icon.h"
#include "widgets/item_photo.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"

namespace kasro {

namespace shop_form_ui {

// The longest side, in pixels, of a stored logo. The second constant is the PNG size above which
// the logo is stored as JPEG instead.
constexpr int kLogoEdge = 240;
constexpr qsizetype kLogoPngLimit = 90000;

// Returns an empty array when saving fails, and callers treat empty as failure. A quality of -1
// leaves the format's default.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) return {};
    return out;
}

// Trims the text and collapses inner runs of whitespace to one space, so "  Al   Noor " becomes
// "Al Noor".
QString tidy(const QString& text) {
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return text.trimmed().replace(runs, QStringLiteral(" "));
}

TextStyle muted(double px = 13) { return TextStyle{px, 400, 0, 1.35, &AppColors::muted}; }

// A picked file as the form takes it: too large, or its logo text (none when it is no picture).
struct PickedLogo {
    bool tooLarge = false;
    std::optional<QString> logo;
};
PickedLogo readLogo(QString path);

}  // namespace shop_form_ui

using shop_form_ui::kLogoEdge;
using shop_form_ui::kLogoPngLimit;

// Scales the longer side down to kLogoEdge, keeping the proportions. For example, 1000×500 gives
// round(1000·240/1000)=240 by round(500·240/1000)=120. The max(1) keeps an extreme strip such as
// 5000×10 from reaching zero height: its round(0.48) becomes 1. The result is a data URL, or
// nullopt when the bytes do not decode or the JPEG fallback fails.
std::optional<QString> shrinkLogo(const QByteArray& bytes) {
    // The decoder keeps to the application's allocation limit: a small file claiming a huge picture
    // is refused instead of filling the memory.
    QImage image = decodePicture(bytes);
    if (image.isNull()) return std::nullopt;
    const int w = image.width();
    const int h = image.height();
    const int longer = std::max(w, h);
    if (longer > kLogoEdge) {
        const int nw = std::max(1, int(std::lround(double(w) * kLogoEdge / longer)));
        const int nh = std::max(1, int(std::lround(double(h) * kLogoEdge / longer)));
        // Smooth scaling averages the source pixels under each target pixel when shrinking.
        image = image.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray data = shop_form_ui::encoded(image, "PNG");
    QString format = QStringLiteral("png");
    // When the PNG fails or is too big, the picture is drawn onto white and saved as JPEG at
    // quality 82. JPEG has no alpha channel, so transparent areas become white.
    if (data.isEmpty() || data.size() > kLogoPngLimit) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        data = shop_form_ui::encoded(flat, "JPEG", 82);
        format = QStringLiteral("jpeg");
        if (data.isEmpty()) return std::nullopt;
    }
    // Produces text such as "data:image/png;base64,…", which is the form m_logo and the logo
    // setting hold.
    return QStringLiteral("data:image/") + format + QStringLiteral(";base64,") + QString::fromLatin1(data.toBase64());
}

namespace shop_form_ui {

// A file that cannot be opened returns the default value, which the form reports as not a picture.
// Reading one byte past the limit catches a file that grew after its size was checked.
PickedLogo readLogo(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The size is checked before the file is read whole, and then on what was read.
    if (file.size() > kLogoFileLimit) return {.tooLarge = true};
    const QByteArray bytes = file.read(kLogoFileLimit + 1);
    if (bytes.size() > kLogoFileLimit) return {.tooLarge = true};
    return {.logo = shrinkLogo(bytes)};
}

}  // namespace shop_form_ui

// The first 12 hex characters of the SHA-1 of the logo's UTF-8 text. An empty logo gives an empty
// tag. It is stored only after the online update succeeds.
QString logoTag(const QString& logo) {
    if (logo.isEmpty()) return {};
    return QString::fromLatin1(QCryptographicHash::hash(logo.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Finite whole numbers below 1e15 in magnitude print without decimals, so 5.0 gives "5". That
// bound keeps the cast to qint64 in range. Anything else uses 15 significant digits, so 12.5 gives
// "12.5".
QString _ShopForm::_taxText(double x) {
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15) return QString::number(qint64(x));
    return QString::number(x, 'g', 15);
}

_ShopForm::_ShopForm(QWidget* parent) : QWidget(parent) {
    Session& session = Session::instance();
    const Json shop = session.shop();
    // The logo starts from the saved setting, not from the shop record. Removing or picking one
    // changes only m_logo until the form is saved.
    m_logo = session.setting(QStringLiteral("logo"));

    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner));

    // The logo box: the preview at the left, the title, note and buttons at the right.
    auto* logoBox = new QWidget;
    logoBox->setObjectName(QStringLiteral("logoBox"));
    auto* logoRow = new QHBoxLayout(logoBox);
    logoRow->setContentsMargins(12, 12, 12, 12);
    logoRow->setSpacing(14);
    m_previewBox = new QWidget;
    m_previewBox->setFixedSize(64, 64);
    auto* previewLayout = new QVBoxLayout(m_previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setAlignment(Qt::AlignCenter);
    logoRow->addWidget(m_previewBox, 0, Qt::AlignTop);
    auto* logoTexts = new QVBoxLayout;
    logoTexts->setSpacing(4);
    logoTexts->addWidget(new KitText(QStringLiteral("Shop logo"), TextStyle{14.5, 700}));
    logoTexts->addWidget(new KitText(QStringLiteral("Printed at the top of receipts and statements. PNG, JPG or WebP."),
                                     shop_form_ui::muted(12.5)));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_pick = new KitButton(QStringLiteral("Upload logo"), QStringLiteral("add_photo_alternate"),
                           [](const QWidget* w) { return outlinedButtonStyle(w); });
    m_pick->setOnPressed([this] { startDetached(_pickLogo()); });
    buttons->addWidget(m_pick);
    m_remove = new KitButton(QStringLiteral("Remove"), QStringLiteral("delete_outline"), [](const QWidget* w) {
        ButtonStyle s = textButtonStyle(w);
        s.foreground = &AppColors::danger;
        return s;
    });
    // Removing only clears the form's copy; the stored logo changes when the form is saved.
    m_remove->setOnPressed([this] {
        m_logo.clear();
        syncLogo();
    });
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    logoTexts->addLayout(buttons);
    logoRow->addLayout(logoTexts, 1);
    col->addWidget(new AppCard(logoBox));
    col->addSpacing(12);

    // Address and note take one to three lines; the other fields one.
    const auto add = [this](const QString& key, const QString& label, const QString& icon, const QString& value,
                            int maxLength, int lines = 1) {
        auto* f = new FormField(label);
        f->setLeadIcon(icon);
        if (lines > 1)
            f->setLines(lines, maxLength);
        else if (maxLength > 0)
            f->lineEdit()->setMaxLength(maxLength);
        f->setText(value);
        f->setTranslatedErrors(true);
        m_fields.append({key, f});
        return f;
    };
    FormField* name = add(QStringLiteral("shop_name"), QStringLiteral("Shop name"), QStringLiteral("storefront"),
                          session.setting(QStringLiteral("shop_name")), 50);
    name->setRule(shopNameRule);
    FormField* owner = add(QStringLiteral("owner_name"), QStringLiteral("Owner name"), QStringLiteral("person"),
                           asStr(shop.value("owner_name", Json())), 50);
    owner->setRule(personNameRule);
    FormField* phone = add(QStringLiteral("phone"), QStringLiteral("Phone (on receipts)"), QStringLiteral("phone"),
                           asStr(shop.value("phone", Json())), 20);
    phone->setRule(phoneRule);
    FormField* phone2 = add(QStringLiteral("phone2"), QStringLiteral("Second phone (optional)"),
                            QStringLiteral("phone_android"), session.setting(QStringLiteral("phone2")), 20);
    // An empty second phone is valid; anything typed must pass the same rule as the main phone.
    phone2->setRule([](const QString& text) -> FieldMessage {
        if (text.trimmed().isEmpty()) return std::nullopt;
        return phoneRule(text);
    });
    for (FormField* f : {phone, phone2}) {
        // Typing is limited to the character class shown: digits, plus, space and hyphen.
        FormField::filterInput(f->lineEdit(), QStringLiteral("[0-9+ \\-]"), 20);
        f->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    }
    add(QStringLiteral("address"), QStringLiteral("Address (on receipts)"), QStringLiteral("place"),
        asStr(shop.value("address", Json())), 255, 3);
    const QString currency = asStr(shop.value("currency", Json()));
    FormField* cur = add(QStringLiteral("currency"), QStringLiteral("Currency"), QStringLiteral("payments"),
                         currency.isEmpty() ? QStringLiteral("Rs") : currency, 10);
    cur->setRule([](const QString& text) -> FieldMessage {
        if (text.trimmed().isEmpty()) return QStringLiteral("Enter a currency, like Rs");
        return std::nullopt;
    });
    FormField* tax = add(QStringLiteral("tax_percent"), QStringLiteral("Sales tax %"), QStringLiteral("percent"),
                         _taxText(asDouble(shop.value("tax_percent", Json(0)))), 0);
    FormField::filterInput(tax->lineEdit(), QStringLiteral("[0-9.]"), 12);
    tax->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    tax->setRule([](const QString& text) -> FieldMessage {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        // Accepts 0 through 50 inclusive. Text that does not parse, and values that parse but are
        // not finite, are both rejected.
        if (!ok || !std::isfinite(v) || v < 0 || v > 50) return QStringLiteral("Enter 0 to 50");
        return std::nullopt;
    });
    FormField* alert = add(QStringLiteral("expiry_alert_days"), QStringLiteral("Expiry alert (days)"),
                           QStringLiteral("event"), QString::number(session.expiryAlertDays()), 0);
    alert->setHelp(QStringLiteral("Batches expiring within this many days show a red alert. 7 to 365."));
    FormField::filterInput(alert->lineEdit(), QStringLiteral("[0-9]"), 9);
    alert->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    alert->setRule([](const QString& text) -> FieldMessage {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        // Accepts whole days from 7 through 365 inclusive.
        if (!ok || v < 7 || v > 365) return QStringLiteral("Enter 7 to 365");
        return std::nullopt;
    });
    FormField* note = add(QStringLiteral("receipt_note"), QStringLiteral("Receipt note"),
                          QStringLiteral("receipt_long"), asStr(shop.value("receipt_note", Json())), 255, 3);
    note->setHint(QStringLiteral("For example: Thank you. Get well soon."));

    // Tax, alert and note are skipped here: tax goes beside the currency, and the alert and the
    // note are appended after the loop. The other fields keep their order from m_fields.
    for (const auto& [key, f] : m_fields) {
        if (key == QLatin1String("tax_percent") || key == QLatin1String("expiry_alert_days") ||
            key == QLatin1String("receipt_note"))
            continue;
        if (key == QLatin1String("currency")) {
            // Currency and tax side by side, in two equal widths.
            auto* pair = new QHBoxLayout;
            pair->setSpacing(12);
            pair->addWidget(f, 1);
            pair->addWidget(tax, 1);
            col->addLayout(pair);
            continue;
        }
        col->addWidget(f);
    }
    col->addWidget(alert);
    col->addWidget(note);
    col->addWidget(
        new KitText(QStringLiteral("Tax is added after the discount on every new sale."), shop_form_ui::muted()));
    m_save = new BusyButton(
        QStringLiteral("Save shop profile"), [this] { startDetached(_save()); }, false, QStringLiteral("check"));
    col->addWidget(new DeskEnd(m_save));
    syncLogo();
}

FormField* _ShopForm::field(const QString& key) const {
    for (const auto& [k, f] : m_fields)
        if (k == key) return f;
    return nullptr;
}

void _ShopForm::syncLogo() {
    // The preview is size 58 when there is a logo and 36 for the placeholder. The pick button
    // stays disabled while a pick is running.
    const bool has = !m_logo.isEmpty();
    // One preview for the form's life: a new logo replaces the old one once it is decoded.
    if (m_preview) {
        m_preview->setLogo(has ? 58 : 36, m_logo);
    } else {
        m_preview = new ShopLogo(has ? 58 : 36, m_logo);
        m_previewBox->layout()->addWidget(m_preview);
    }
    m_pick->setLabel(has ? QStringLiteral("Change logo") : QStringLiteral("Upload logo"));
    m_pick->setEnabled(!m_picking);
    m_remove->setVisible(has);
}

// Returns at once if a pick is already running or the platform has no file picker. A picker that
// throws shows the picture message and counts as a cancel. A cancelled pick only clears m_picking.
// When the form is deleted during an await, nothing more is touched.
QCoro::Task<> _ShopForm::_pickLogo() {
    if (m_picking) co_return;
    QPointer<_ShopForm> self(this);
    FilePicker* picker = PlatformRegistry::instance().filePicker();
    if (!picker) co_return;
    m_picking = true;
    syncLogo();
    std::optional<QString> path;
    try {
        auto pick = picker->pickPicture(window(), kasro::tr(QStringLiteral("Shop logo")));
        path = co_await std::move(pick);
    } catch (...) {
        if (self) showToast(this, QStringLiteral("Choose a PNG, JPG or WebP picture."), {.error = true});
        path.reset();
    }
    if (!self) co_return;
    if (path) {
        auto use = _useFile(*path);
        co_await std::move(use);
        if (!self) co_return;
    }
    m_picking = false;
    syncLogo();
}

QCoro::Task<> _ShopForm::_useFile(QString path) {
    QPointer<_ShopForm> self(this);
    // Reading a file of up to 15 MiB takes longer than a frame: the read and the reduction both run
    // in the background, and the bytes are let go there too.
    QFuture<shop_form_ui::PickedLogo> reading = QtConcurrent::run(&shop_form_ui::readLogo, path);
    shop_form_ui::PickedLogo picked;
    try {
        picked = co_await reading;
    } catch (...) {
        picked = {};
    }
    if (!self) co_return;
    if (picked.tooLarge) {
        showToast(this, QStringLiteral("The image is too large. Please choose a smaller one."), {.error = true});
        co_return;
    }
    if (!picked.logo) {
        showToast(this, QStringLiteral("Choose a PNG, JPG or WebP picture."), {.error = true});
        co_return;
    }
    m_logo = *picked.logo;
    syncLogo();
}

QCoro::Task<> _ShopForm::_save() {
    if (m_saving) co_return;
    QPointer<_ShopForm> self(this);
    QList<FormField*> fields;
    for (const auto& [key, f] : m_fields) fields << f;
    // Every message shows; the page scrolls to the first field in error and focuses it.
    if (!checkFields(fields)) co_return;
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    m_saving = true;
    m_save->setBusy(true);
    Session& session = Session::instance();
    const auto text = [this](const char* key) { return field(QString::fromLatin1(key))->text().trimmed(); };
    Session::Settings map;
    map.insert(QStringLiteral("shop_name"), shop_form_ui::tidy(text("shop_name")));
    map.insert(QStringLiteral("owner_name"), shop_form_ui::tidy(text("owner_name")));
    map.insert(QStringLiteral("phone"), text("phone"));
    map.insert(QStringLiteral("phone2"), text("phone2"));
    map.insert(QStringLiteral("address"), text("address"));
    const QString currency = text("currency");
    map.insert(QStringLiteral("currency"), currency.isEmpty() ? QStringLiteral("Rs") : currency);
    map.insert(QStringLiteral("receipt_note"), text("receipt_note"));
    bool taxOk = false;
    // The rules have already run, so these fallbacks matter only if the text changes between the
    // check and here. An unreadable tax becomes 0; an unreadable alert becomes 60, and the alert
    // is then clamped to 7..365.
    double tax = text("tax_percent").toDouble(&taxOk);
    if (!taxOk || !std::isfinite(tax)) tax = 0;
    map.insert(QStringLiteral("tax_percent"), _taxText(tax));
    bool alertOk = false;
    qint64 alert = text("expiry_alert_days").toLongLong(&alertOk);
    if (!alertOk) alert = 60;
    alert = std::clamp<qint64>(alert, 7, 365);
    map.insert(QStringLiteral("expiry_alert_days"), QString::number(alert));
    map.insert(QStringLiteral("logo"), m_logo);

    const bool online = session.isOnlineMode();
    bool stopped = false;
    // Only a changed logo on an online shop needs the server first. The whole profile is sent
    // there, with tax and alert as numbers and the business kind taken from the current setting.
    // If the server refuses, the local save is skipped; a network failure gets its own message. If
    // it accepts, the logo tag is stored along with the settings.
    if (m_logo != session.setting(QStringLiteral("logo")) && online) {
        Json body = Json::object();
        body["name"] = map.value(QStringLiteral("shop_name"));
        body["owner_name"] = map.value(QStringLiteral("owner_name"));
        body["phone"] = map.value(QStringLiteral("phone"));
        body["phone2"] = map.value(QStringLiteral("phone2"));
        body["biz_kind"] = session.setting(QStringLiteral("biz_kind"));
        body["logo"] = m_logo;
        body["address"] = map.value(QStringLiteral("address"));
        body["currency"] = map.value(QStringLiteral("currency"));
        body["receipt_note"] = map.value(QStringLiteral("receipt_note"));
        body["tax_percent"] = tax;
        body["expiry_alert_days"] = alert;
        std::optional<ApiException> refused;
        try {
            auto put = ApiClient::instance().remotePut(QStringLiteral("/shop"), body);
            co_await std::move(put);
        } catch (const ApiException& e) {
            refused = e;
        } catch (...) {
            // Errors that are not ApiException are wrapped into a general ApiException, so
            // showError can present them like any other refusal.
            refused = ApiException(ApiException::generalMessage(), QStringLiteral("unknown"), 0);
        }
        if (!self) co_return;
        if (refused) {
            if (refused->isNetwork())
                showToast(this, QStringLiteral("Connect to the internet to change the logo of an Online shop."),
                          {.error = true});
            else
                showError(this, *refused);
            stopped = true;
        } else {
            map.insert(QStringLiteral("logo_tag"), logoTag(m_logo));
        }
    }
    // The local save runs for every case except a refused logo update. The success message says
    // whether the changes also go online on the next sync.
    if (!stopped) {
        bool saved = true;
        try {
            auto save = session.saveShop(map);
            co_await std::move(save);
        } catch (...) {
            saved = false;
        }
        if (!self) co_return;
        if (saved)
            showToast(this, online ? QStringLiteral("Shop profile saved. It is sent online on the next sync.")
                                   : QStringLiteral("Shop profile saved on this device."));
        else
            showToast(this, QStringLiteral("Could not save. Please try again."), {.error = true});
    }
    // Reached on every path where the form still exists, so the button never stays busy after a
    // save.
    m_saving = false;
    m_save->setBusy(false);
}

}  // namespace kasro
