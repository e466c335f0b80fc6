/*
 * Keeps one instance, made on first use; its calls change nothing and return at once.
 */
#include "window/LockScreenNotch.h"

LockScreenNotch &LockScreenNotch::shared()
{
    static LockScreenNotch notch;
    return notch;
}

void LockScreenNotch::show(bool) { }

void LockScreenNotch::dim() { }

void LockScreenNotch::hide() { }

void LockScreenNotch::preview() { }
