// A downloaded picture from the shared cache, aspect-fitted in a square, or while there is
// none a tinted circle with a two-character monogram. Showing it asks the cache for the
// picture; it redraws by itself when the picture arrives.
#pragma once

#include <QColor>
#include <QUrl>
#include <QWidget>
#include <optional>

class RemoteImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kTintOpacity = 0.45;
    static constexpr qreal kMonogramFraction = 0.36;

    RemoteImage(const std::optional<QUrl> &url, const QString &monogram, const QColor &tint, qreal size,
        QWidget *parent = nullptr);

    void setContent(const std::optional<QUrl> &url, const QString &monogram, const QColor &tint);
    const std::optional<QUrl> &url() const { return m_url; }
    QSize sizeHint() const override;

    // The same drawing for views that paint several pictures themselves; they ask the cache
    // with `RemoteImageCache::load` and redraw on `watch`.
    static void paint(QPainter &painter, const QRectF &box, const std::optional<QUrl> &url, const QString &monogram,
        const QColor &tint);
    // Redraws `view` whenever the cache stores a picture.
    static void watch(QWidget *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::optional<QUrl> m_url;
    QString m_monogram;
    QColor m_tint;
    qreal m_size;
};
