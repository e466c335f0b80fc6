// The background volume-key helper.
#include "core/Log.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Log::setPrefix(QStringLiteral("QuillbeamHelper: "));
    Log::failure(QStringLiteral("the volume-key tap is not available in this build"));
    return 1;
}
