/*
 * Picks a barcode symbology for a code text and draws the code with ZXing. EAN-13, EAN-8 or UPC-A
 * is picked only when the text is all digits with a valid check digit; anything else becomes Code
 * 128. BarcodePreview turns the trimmed code into one row of modules and paints it scaled into a
 * fixed 220-wide picture. BarcodeFrame centres that preview in its padded panel, or shows the
 * placeholder when the code is empty. BarcodeBox feeds every text change of its line edit into its
 * frame, with scanned codes arriving through _set; BarcodeView shows one fixed code.
 */
#include "widgets/barcode_box.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/scanner.h"
#include "widgets/tx.h"

namespace kasro {

namespace {

// An empty text is not "digits only", so an empty code never reaches the check-digit test.
bool digitsOnly(const QString& s) {
    return !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The logical width of the drawing; the bars are spread over it and the whole picture is scaled
// down from it, never up.
constexpr int kPreviewWidth = 220;
const QColor kBarInk(0x0F, 0x1F, 0x1D);

// A white framed box around the content, as both the field and the view show it.
QWidget* framedBox(QWidget* frame, QWidget* below = nullptr) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("barcodeBoxFrame"));
    box->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    col->addWidget(frame);
    if (below) {
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setObjectName(QStringLiteral("barcodeBoxDivider"));
        divider->setAttribute(Qt::WA_StyledBackground);
        col->addWidget(divider);
        col->addWidget(below);
    }
    auto restyle = [box] {
        box->setStyleSheet(QStringLiteral("#barcodeBoxFrame{background:white;border:1px solid %1;border-radius:12px;}"
                                          "#barcodeBoxDivider{background:%1;}")
                               .arg(AppColors::line().name()));
    };
    restyle();
    onThemeChanged(box, restyle);
    return box;
}

}  // namespace

// Weights run 3, 1, 3, … leftwards from the digit before the check digit. For "96385074": 7·3 +
// 0·1 + 5·3 + 8·1 + 3·3 + 6·1 + 9·3 = 86, and (10 − 6) % 10 = 4 matches the last digit. The outer
// % 10 turns a sum that is a multiple of ten into check digit 0. Texts shorter than two characters
// fail.
bool eanCheckOk(const QString& digits) {
    if (digits.size() < 2) return false;
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 2; i >= 0; --i) {
        sum += digits.at(i).digitValue() * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10 == digits.back().digitValue();
}

// The length is tested only after the check digit passes, so "96385074" gives "ean8", while a
// 10-digit text or a 13-digit text with a wrong check digit falls through to "code128".
QString barcodeKind(const QString& code) {
    const QString c = code.trimmed();
    if (digitsOnly(c) && eanCheckOk(c)) {
        if (c.size() == 13) return QStringLiteral("ean13");
        if (c.size() == 8) return QStringLiteral("ean8");
        if (c.size() == 12) return QStringLiteral("upca");
    }
    return QStringLiteral("code128");
}

// Maps barcodeKind's name onto the ZXing format, so both always agree on the symbology.
ZXing::BarcodeFormat barcodeFor(const QString& code) {
    const QString kind = barcodeKind(code);
    if (kind == QLatin1String("ean13")) return ZXing::BarcodeFormat::EAN13;
    if (kind == QLatin1String("ean8")) return ZXing::BarcodeFormat::EAN8;
    if (kind == QLatin1String("upca")) return ZXing::BarcodeFormat::UPCA;
    return ZXing::BarcodeFormat::Code128;
}

// ---- Preview

BarcodePreview::BarcodePreview(const QString& code, int height, QWidget* parent) : QWidget(parent), m_height(height) {
    setCode(code);
}

void BarcodePreview::setCode(const QString& code) {
    m_code = code.trimmed();
    // The bars are cleared first, so any path that does not encode leaves the preview in its
    // plain-text mode.
    m_bars.clear();
    // Only printable ASCII (32 to 126) is handed to the writer; any other character keeps the code
    // as plain text.
    const bool ascii =
        std::all_of(m_code.cbegin(), m_code.cend(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; });
    if (!m_code.isEmpty() && ascii) {
        try {
            ZXing::MultiFormatWriter writer(barcodeFor(m_code));
            writer.setMargin(0);
            // Width 0 and height 1 ask for the smallest matrix; with margin 0, row 0 then holds
            // exactly one entry per module.
            const ZXing::BitMatrix matrix = writer.encode(m_code.toStdWString(), 0, 1);
            for (int x = 0; x < matrix.width(); ++x) m_bars << matrix.get(x, 0);
        } catch (...) {
            m_bars.clear();  // a code the symbology cannot carry: shown as plain text
        }
    }
    // sizeHint's height depends on whether bars were made, so the layout must ask again.
    updateGeometry();
    update();
}

QSize BarcodePreview::sizeHint() const {
    return drawable() ? QSize(kPreviewWidth, m_height) : QSize(kPreviewWidth, 24);
}

void BarcodePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!drawable()) {
        p.setFont(uiFont(12.5));
        p.setPen(AppColors::muted());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWrapAnywhere, m_code);
        return;
    }
    // Scale the picture as a whole so it is never drawn larger than its own size.
    const double scale = std::min({1.0, double(width()) / kPreviewWidth, double(height()) / m_height});
    p.translate((width() - kPreviewWidth * scale) / 2, (height() - m_height * scale) / 2);
    p.scale(scale, scale);
    p.fillRect(QRectF(0, 0, kPreviewWidth, m_height), Qt::white);
    const QFont font = uiFont(12);
    const double textH = QFontMetricsF(font).height();
    // The bars take the height left after the text line and a 5-pixel gap.
    const double barsH = m_height - textH - 5;
    // For a 95-module EAN-13 each module is 220 / 95 ≈ 2.32 logical pixels wide.
    const double module = double(kPreviewWidth) / m_bars.size();
    for (int i = 0; i < m_bars.size(); ++i)
        if (m_bars.at(i)) p.fillRect(QRectF(i * module, 0, module + 0.01, barsH), kBarInk);
    p.setFont(font);
    p.setPen(kBarInk);
    p.drawText(QRectF(0, barsH + 5, kPreviewWidth, textH), Qt::AlignCenter, m_code);
}

// ---- Frame

BarcodeFrame::BarcodeFrame(QWidget* parent) : QWidget(parent) {
    setFixedHeight(96);
    // A 70-high preview fits the 80-high inner area left by the 96-high frame and its 8-pixel
    // padding.
    m_preview = new BarcodePreview(QString(), 70, this);
    m_empty = new QWidget(this);
    auto* col = new QVBoxLayout(m_empty);
    col->setContentsMargins(8, 4, 8, 4);
    col->setSpacing(4);
    col->setAlignment(Qt::AlignCenter);
    auto* icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    auto paintIconLabel = [icon] { icon->setPixmap(iconPixmap(QStringLiteral("qr_code_2"), 28, AppColors::muted())); };
    paintIconLabel();
    onThemeChanged(icon, paintIconLabel);
    auto* text =
        new KitText(QStringLiteral("No barcode yet"), TextStyle{12, 400, 0, 0, [] { return AppColors::muted(); }});
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(icon);
    col->addWidget(text);
    // Runs the same visibility switch as any later code, so the frame starts with the placeholder
    // shown.
    setCode(QString());
}

// Tests the preview's trimmed code, so a code of only white space counts as empty.
bool BarcodeFrame::empty() const { return m_preview->code().isEmpty(); }

void BarcodeFrame::setCode(const QString& code) {
    m_preview->setCode(code);
    m_preview->setVisible(!empty());
    m_empty->setVisible(empty());
    // The preview's size hint may have changed (bars or text), so it is placed again.
    place();
}

void BarcodeFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::panel());
}

void BarcodeFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void BarcodeFrame::place() {
    // Example: a frame 200 wide gives an inner area of 184 by 80; a 220 by 70 hint is bounded to
    // 184 by 70 and centred, and the preview then scales its own drawing to fit.
    const QRect inner = rect().adjusted(8, 8, -8, -8);
    const QSize want = m_preview->sizeHint().boundedTo(inner.size());
    m_preview->setGeometry(
        QRect(QPoint(0, 0), want).translated(inner.center() - QPoint(want.width() / 2, want.height() / 2)));
    m_empty->setGeometry(rect());
}

// ---- Field and view

BarcodeBox::BarcodeBox(const QString& label, const QString& code, QWidget* parent) : QWidget(parent) {
    m_label = new KitText(label, TextStyle{12.5, 600, 0, 0, [] { return AppColors::inkSoft(); }});
    m_label->setFit(KitText::Fit::Elide);
    m_frame = new BarcodeFrame;
    m_field = new QLineEdit;
    // Matches the 80 characters _set keeps of a scanned code.
    m_field->setMaxLength(80);
    m_field->setFont(uiFont(13.5));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("background:transparent;color:#0F1F1D;"));
    refuseWhitespace(m_field);
    m_scan = new ScanButton([this](const QString& scanned) { _set(scanned); });
    auto* row = new QWidget;
    auto* rowLay = new QHBoxLayout(row);
    rowLay->setContentsMargins(12, 2, 4, 2);
    rowLay->addWidget(m_field, 1);
    rowLay->addWidget(m_scan);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(m_label);
    col->addWidget(framedBox(m_frame, row));
    // The connection is made before setText below, so a starting code reaches the frame through
    // textChanged.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_frame->setCode(text); });
    auto retranslate = [this] { m_field->setPlaceholderText(kasro::tr("Type or scan the code")); };
    retranslate();
    onLangChanged(this, retranslate);
    m_field->setText(code);
}

QString BarcodeBox::code() const { return m_field->text(); }

// Removes white space anywhere in the code, not only at the ends, then keeps the first 80
// characters; setText then updates the frame through textChanged.
void BarcodeBox::_set(const QString& code) {
    QString clean = code;
    clean.removeIf([](QChar c) { return c.isSpace(); });
    m_field->setText(clean.left(80));
}

BarcodeView::BarcodeView(const QString& label, const QString& code, QWidget* parent) : QWidget(parent) {
    auto* text = new KitText(label, TextStyle{12.5, 400, 0, 0, [] { return AppColors::muted(); }});
    m_frame = new BarcodeFrame;
    m_frame->setCode(code);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(text);
    col->addWidget(framedBox(m_frame));
}

}  // namespace kasro
