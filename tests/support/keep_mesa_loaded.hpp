// Mesa's driver stays loaded until the process ends: the memory its JIT
// keeps is then reported with the driver as its place, which the windowed
// tests' leak suppressions name, and not as an unknown module. Call
// keep_mesa_loaded once an OpenGL context exists; a test whose contexts are
// all closed again before it can (a driver that falls back to software, a
// bare SDL context) calls load_mesa_for_good before its first one.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace test {

inline void keep_mesa_loaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Loads Mesa's GLX library and its software driver (the one Xvfb's contexts
// use), from the folder beside the GLX library, never to be unloaded.
inline void load_mesa_for_good()
{
    void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    if (glx == nullptr)
        return;
    Dl_info info{};
    void* symbol = dlsym(glx, "__glx_Main");
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr)
        return;
    std::string folder = info.dli_fname;
    folder.erase(folder.rfind('/') + 1);
    dlopen((folder + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

} // namespace test
