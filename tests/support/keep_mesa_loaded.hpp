// Mesa's driver stays loaded until the process ends: the memory its JIT
// keeps is then reported with the driver as its place, which the windowed
// tests' leak suppressions name, and not as an unknown module. Call it once
// an OpenGL context exists.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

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

} // namespace test
