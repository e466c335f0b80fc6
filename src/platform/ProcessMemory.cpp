#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace ProcessMemory {

void returnFreePages()
{
    malloc_trim(0);
}

} // namespace ProcessMemory
