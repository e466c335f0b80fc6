// Launch at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/quillbeam.desktop.
// It counts as on only while the entry exists, is not switched off and starts this program.
#pragma once

#include "platform/LoginItem.h"

class LinuxLoginItem final : public LoginItem
{
public:
    // The entry file and the program it starts; createSystem() passes the user's autostart
    // folder and the installed program beside the running executable.
    LinuxLoginItem(QString entryPath, QString programPath);

    bool isEnabled() const override;
    bool setEnabled(bool enabled, QString *error) override;

private:
    QString m_entryPath;
    QString m_programPath;
};
