// The texts a widget paints, as drawn (elided texts with their ellipsis): for checks on what a
// painted list really shows, which no child widget holds.
//
//     const QStringList drawn = test::paintedTexts(view->viewport());
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

namespace kasro::test {

namespace detail {

// A paint engine that draws nothing: begin and end always succeed so a painter accepts it, state
// changes and pixmaps are dropped, and each text item it is asked to draw is kept in call order.
class TextRecorder : public QPaintEngine {
public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // The item's text is taken as the painter laid it out, so an elided label lands here with its
    // ellipsis rather than its full text.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    // Sizes come from the widget, at a fixed 96 dpi; millimetres are pixels times 254/960 (25.4 mm
    // per inch over 96 dpi), so 960 px gives 254 mm. Metrics not listed answer 0.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            case PdmNumColors:
                return INT_MAX;
            case PdmWidthMM:
                return m_size.width() * 254 / 960;
            case PdmHeightMM:
                return m_size.height() * 254 / 960;
            default:
                return 0;
        }
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const yet must hand out a writable engine; the engine lives
    // and dies with the device.
    mutable TextRecorder m_engine;
};

}  // namespace detail

// Renders the widget and its children at offset 0 over the whole widget (an empty region means all
// of it), without the window background, and returns the texts in paint order.
inline QStringList paintedTexts(QWidget* widget) {
    detail::TextDevice device(widget->size());
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.texts();
}

}  // namespace kasro::test
