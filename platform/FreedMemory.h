#pragma once

// Gives the pages of freed heap memory back to the system. A window that was
// built, shown and deleted leaves megabytes free inside the heap, which the
// allocator keeps resident until it is told; call it once that memory has
// been freed.
void ReturnFreedMemory();
