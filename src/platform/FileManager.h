// The desktop's file manager: showing a stored file in its folder.
#pragma once

#include <QUrl>
#include <memory>

class FileManager
{
public:
    virtual ~FileManager() = default;

    // Opens a window of the folder with the file selected, or at least the folder; false
    // when neither could be asked for.
    virtual bool showInFolder(const QUrl &file) = 0;

    static std::unique_ptr<FileManager> createSystem();
};
