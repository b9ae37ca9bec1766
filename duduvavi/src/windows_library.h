#pragma once

#include <windows.h>

namespace duduvavi {

// The function `name` of a loaded DLL, as a pointer of its declared type; null when the DLL
// lacks it.
template <typename Function>
Function function_in(HMODULE module, const char* name) {
    // Through the generic function pointer type, which the cast warning accepts.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace duduvavi
