// Where a program test ends: however it used the program, the program drew without a painter
// fault (Qt's painter warnings on its standard error).
#pragma once

#include "support/RunningProgram.h"

#include <gtest/gtest.h>

inline void expectNoPainterWarnings(RunningProgram &program)
{
    const QList<QByteArray> warnings = program.painterWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.size()
                                    << " painter warnings, the first: " << warnings.value(0).toStdString();
}
