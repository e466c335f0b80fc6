#include "views/kit/ShownTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSet>
#include <QTextItem>
#include <QWidget>

namespace {

// A paint engine that keeps the text it is asked to draw and draws nothing.
class TextRecorder final : public QPaintEngine
{
public:
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QStringList texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
};

class RecordingDevice final : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size)
        : m_size(size)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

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
    mutable TextRecorder m_engine;
};

void addActions(const QList<QAction *> &actions, QStringList &out)
{
    for (const QAction *action : actions)
        out << action->text() << action->toolTip();
}

} // namespace

namespace ShownTexts {

QStringList of(QWidget &root)
{
    QStringList found;
    RecordingDevice device(root.size().expandedTo(QSize(1, 1)));
    root.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    found << device.texts();

    QList<QWidget *> widgets {&root};
    widgets << root.findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        found << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            found << label->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            found << button->text();
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            found << line->placeholderText();
        if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                found << combo->itemText(i);
        }
        addActions(widget->actions(), found);
    }

    QStringList texts;
    QSet<QString> seen;
    for (QString text : std::as_const(found)) {
        // Painted paragraphs keep their line and paragraph separators.
        text.replace(QChar::LineSeparator, QLatin1Char(' ')).replace(QChar::ParagraphSeparator, QLatin1Char(' '));
        text = text.simplified();
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            texts << text;
        }
    }
    return texts;
}

} // namespace ShownTexts
