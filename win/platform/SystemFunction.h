#pragma once

#include <windows.h>

// A function of a system DLL that older Windows versions do not have, or
// nullptr there. The DLL is loaded if it is not yet.
template <class Function> Function SystemFunction(const wchar_t* dll, const char* name)
{
    HMODULE module = GetModuleHandleW(dll);
    if (!module)
        module = LoadLibraryW(dll);
    // Through void*: FARPROC's own type says nothing of the real one.
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}
