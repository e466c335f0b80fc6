// The program's entry.
#include "core/Log.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbeam"));
    QApplication::setOrganizationDomain(QStringLiteral("quillbeam.com"));
    QApplication::setQuitOnLastWindowClosed(false);
    Log::info(QStringLiteral("started; the notch itself is not built yet"));
    return app.exec();
}
