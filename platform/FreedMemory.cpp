#include "FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ with the C library's headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    // Also releases the free pages in the middle of the heap, not only its top.
    malloc_trim(0);
#endif
}
