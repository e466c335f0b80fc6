// The title and the explanation at the top of a tour screen.
#pragma once

#include <QWidget>

class StepHeader : public QWidget
{
    Q_OBJECT

public:
    StepHeader(const QString &title, const QString &detail, QWidget *parent = nullptr);
};
