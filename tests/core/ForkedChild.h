// Waiting for a child the test forked, without letting a child that hangs hang the test.
#pragma once

#include "support/Wait.h"

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

// The child's wait status once it ended; nothing, and the child killed, when it did not end in time.
inline std::optional<int> waitForForkedChild(pid_t child, int timeoutMs = kFaultWaitMs)
{
    int status = -1;
    if (waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, timeoutMs))
        return status;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}
