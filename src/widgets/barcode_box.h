// The barcode field of product forms, the read-only barcode view, and the live barcode drawing.
#pragma once

#include <ZXing/BarcodeFormat.h>

#include <QString>
#include <QWidget>

class QLineEdit;

namespace kasro {

class KitText;
class ScanButton;

// "ean13", "ean8", "upca" or "code128".
QString barcodeKind(const QString& code);
// GS1 modulo-10 check of a text of digits.
bool eanCheckOk(const QString& digits);
ZXing::BarcodeFormat barcodeFor(const QString& code);

// A code drawn as bars with its human-readable line under them, or as plain muted text when the
// code cannot be drawn in its symbology.
class BarcodePreview : public QWidget {
    Q_OBJECT
public:
    explicit BarcodePreview(const QString& code = {}, int height = 70, QWidget* parent = nullptr);
    void setCode(const QString& code);
    QString code() const { return m_code; }
    // Whether the code is drawn as bars (false: plain text).
    bool drawable() const { return !m_bars.isEmpty(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_code;
    int m_height;
    QList<bool> m_bars;  // one entry per module, true for a dark one
};

// The 96-high panel: the drawing scaled down to fit, or "No barcode yet".
class BarcodeFrame : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeFrame(QWidget* parent = nullptr);
    void setCode(const QString& code);
    BarcodePreview* preview() const { return m_preview; }
    bool empty() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    BarcodePreview* m_preview;
    QWidget* m_empty;
};

// The editable field: label, live drawing, then the code field with the scan button.
class BarcodeBox : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeBox(const QString& label, const QString& code = {}, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    // The label over the drawing; a form whose level names change sets its text.
    KitText* label() const { return m_label; }
    QString code() const;
    BarcodeFrame* frame() const { return m_frame; }
    ScanButton* scanButton() const { return m_scan; }
    // A scanned code, white space removed.
    void _set(const QString& code);

private:
    KitText* m_label;
    BarcodeFrame* m_frame;
    QLineEdit* m_field;
    ScanButton* m_scan;
};

// The stored barcode of a level, read-only.
class BarcodeView : public QWidget {
    Q_OBJECT
public:
    BarcodeView(const QString& label, const QString& code, QWidget* parent = nullptr);
    BarcodeFrame* frame() const { return m_frame; }

private:
    BarcodeFrame* m_frame;
};

}  // namespace kasro
