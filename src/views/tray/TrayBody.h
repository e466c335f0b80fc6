// The tray tab's body: the drop zone filling all it is given.
#pragma once

#include <QWidget>

class FilesTrayZone;
class NotchViewModel;

class TrayBody : public QWidget
{
    Q_OBJECT

public:
    explicit TrayBody(NotchViewModel &vm, QWidget *parent = nullptr);

    FilesTrayZone &zone() const { return *m_zone; }

    // Puts the tray body in the opened notch's tray tab.
    static void registerView();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    FilesTrayZone *m_zone;
};
