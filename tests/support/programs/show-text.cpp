// A window of another program that fills the screen with one line of large dark text on white,
// for the circle-search test to circle. Prints "ready" once it is exposed.
//
// Usage: show-text TEXT WIDTH HEIGHT
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>
#include <unistd.h>

namespace {

class TextWindow : public QRasterWindow
{
public:
    explicit TextWindow(QString text)
        : m_text(std::move(text))
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(44);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, m_text);
        if (!m_reported) {
            m_reported = true;
            const char line[] = "ready\n";
            if (::write(STDOUT_FILENO, line, sizeof line - 1) < 0)
                std::perror("show-text");
        }
    }

private:
    QString m_text;
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: show-text TEXT WIDTH HEIGHT\n");
        return 2;
    }
    TextWindow window(QString::fromUtf8(argv[1]));
    window.setGeometry(0, 0, QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    window.show();
    return app.exec();
}
