// String tables from arbitrary bytes: the reader never throws, keeps every string
// inside the stream, and a table it accepts evaluates its own translations as
// templates with only the documented errors.

#include "util/istring.hpp"
#include "util/string_table.hpp"

#include "core/error.hpp"

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* const languages[] = {"en", "ru", "ar", "fr", "xx"};
    std::istringstream in(bytes);
    const corvane::qstring language(languages[size % 5]);
    const corvane::string_table table(language, corvane::bin_istream(in));
    std::uint64_t total = 0;
    for (const auto& [source, translation] : table.entries())
        total += source.size() + translation.size();
    if (total > size)
        std::abort();
    int evaluated = 0;
    for (const auto& [source, translation] : table.entries()) {
        if (++evaluated > 64)
            break;
        corvane::istring s(source);
        s.arg("1").arg("22").arg(corvane::istring(translation)).arg("-3");
        try {
            const corvane::qstring result = s(table);
            if (result.size() > corvane::istring::max_expanded_size)
                std::abort();
        } catch (const std::out_of_range&) {
        } catch (const corvane::parse_error&) {
        } catch (const boost::bad_lexical_cast&) {
        } catch (const corvane::data_error&) {
        }
    }
    return 0;
}
