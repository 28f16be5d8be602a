/*
 * Keeps code loaded until the process ends: on Windows the module that holds pinLibraries,
 * elsewhere each library loaded at the time of the call.
 */
#include "headset/Libraries.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace headset {

void pinLibraries() {
#ifdef _WIN32
    HMODULE module;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&pinLibraries), &module);
#else
    link_map* library = nullptr;
    dlinfo(dlopen(nullptr, RTLD_LAZY), RTLD_DI_LINKMAP, &library);
    for (; library; library = library->l_next) {
        // RTLD_NOLOAD loads nothing new; it lets RTLD_NODELETE be added to a library already
        // present.
        dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

} // namespace headset
