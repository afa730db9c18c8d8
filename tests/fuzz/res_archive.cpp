// Packed archives from arbitrary bytes: opening, listing, telling the facts of,
// walking and reading every member may only end in the framework's errors;
// the facts are the index's, and what reads has its declared size.

#include "util/fs/res_archive.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    corvane::fs::res_archive archive(std::make_unique<std::stringbuf>(input, std::ios::in));
    if (!archive.is_open())
        return 0;

    const auto names = archive.list_prefixed("");
    if (names.size() != archive.entries().size())
        std::abort();
    std::string out;
    for (const auto& [name, e] : archive.entries()) {
        if (!archive.exists(name))
            std::abort();
        // What the index tells, whatever the member's bytes; then its walk,
        // or the refusal of a member a read refuses whatever its digest.
        const auto facts = archive.facts(name);
        if (!facts || facts->size != e.size || facts->stored != e.stored_size)
            std::abort();
        try {
            archive.walk(name);
            const auto walked = archive.facts(name);
            if (!walked || walked->size != e.size || walked->walk_pending)
                std::abort();
        } catch (const corvane::data_error&) {
        }
        try {
            archive.read(name, out);
        } catch (const corvane::data_error&) {
            continue;
        }
        if (e.size == 0 ? !out.empty() : (e.compressed ? out.size() != e.size : out.size() != e.stored_size))
            std::abort();
    }
    archive.close();
    return 0;
}
