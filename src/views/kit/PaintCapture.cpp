#include "views/kit/PaintCapture.h"

#include "views/kit/Blur.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>
#include <QWidget>
#include <cmath>

namespace {

// Less than a pixel past a clip is antialiasing, not a cut.
constexpr qreal kCutTolerance = 1;

// A paint engine that keeps what it is asked to draw and draws nothing. It claims every
// feature, so the painter hands it its transform and clip rather than working them in.
class Recorder final : public QPaintEngine
{
public:
    Recorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    PaintCapture::Drawn captured;

    bool begin(QPaintDevice *) override
    {
        m_transform = {};
        m_clipOn = false;
        m_clip = {};
        return true;
    }
    bool end() override { return true; }

    void updateState(const QPaintEngineState &state) override
    {
        const QPaintEngine::DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform)
            m_transform = state.transform();
        if (dirty & (DirtyClipPath | DirtyClipRegion)) {
            QPainterPath path;
            if (dirty & DirtyClipPath)
                path = state.clipPath();
            else
                path.addRegion(state.clipRegion());
            clip(state.clipOperation(), state.transform().map(path));
        }
        if (dirty & DirtyClipEnabled)
            m_clipOn = state.isClipEnabled() && !m_clip.isEmpty();
    }

    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        captured.pictures << m_transform.mapRect(r);
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        // A shadow's image reaches far past what shows of it: what lies in it hides nothing.
        if (!Blur::isShadow(image))
            captured.pictures << m_transform.mapRect(r);
    }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QRectF drawn(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        QRectF box = m_transform.mapRect(drawn);
        if (m_transform.isRotating()) {
            // A turned glyph (a tilted pin) keeps its own size about its centre; the box
            // around the turned box would be far larger than what is drawn.
            const QSizeF size(drawn.width() * std::hypot(m_transform.m11(), m_transform.m12()),
                drawn.height() * std::hypot(m_transform.m21(), m_transform.m22()));
            box = QRectF(m_transform.map(drawn.center()) - QPointF(size.width(), size.height()) / 2, size);
        }
        const bool cut = m_clipOn
            && !m_clip.boundingRect()
                    .adjusted(-kCutTolerance, -kCutTolerance, kCutTolerance, kCutTolerance)
                    .contains(box);
        captured.texts << PaintCapture::Text {item.text(), box, cut};
    }
    Type type() const override { return QPaintEngine::User; }

private:
    void clip(Qt::ClipOperation operation, const QPainterPath &path)
    {
        switch (operation) {
        case Qt::NoClip:
            m_clip = {};
            m_clipOn = false;
            return;
        case Qt::ReplaceClip:
            m_clip = path;
            break;
        case Qt::IntersectClip:
            m_clip = m_clipOn ? m_clip.intersected(path) : path;
            break;
        }
        m_clipOn = true;
    }

    QTransform m_transform;
    bool m_clipOn = false;
    QPainterPath m_clip;
};

class RecordingDevice final : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size)
        : m_size(size)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    PaintCapture::Drawn drawn() const { return m_engine.captured; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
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
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    mutable Recorder m_engine;
};

} // namespace

namespace PaintCapture {

Drawn of(QWidget &widget, bool children)
{
    RecordingDevice device(widget.size().expandedTo(QSize(1, 1)));
    widget.render(&device, QPoint(), QRegion(), children ? QWidget::DrawChildren : QWidget::RenderFlags());
    return device.drawn();
}

} // namespace PaintCapture
