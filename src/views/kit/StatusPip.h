// A granted (green check) or denied (red cross) mark.
#pragma once

#include "views/kit/SymbolView.h"

class StatusPip : public SymbolView
{
    Q_OBJECT

public:
    static constexpr qreal kPointSize = 17;

    explicit StatusPip(bool granted, QWidget *parent = nullptr);

    bool isGranted() const { return m_granted; }
    void setGranted(bool granted);

private:
    bool m_granted;
};
