// The desktop widgets (now playing, to-dos), reading the files the program writes.
#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::fprintf(stderr, "QuillbeamWidgets: the desktop widgets are not available in this build\n");
    return 1;
}
