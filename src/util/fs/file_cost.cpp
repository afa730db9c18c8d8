/*
 * Compares the cost of one file's reads with the limit for a file and, past it, throws a
 * data_error whose text depends on how the file is stored: no file of its own, raw, or xz.
 */
#include "util/fs/file_cost.hpp"

#include "core/error.hpp"
#include "util/data_budget.hpp"
#include "util/fs/member_storage.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::fs {

void refuse_past_one_file(const file_cost& cost, const std::string& what)
{
    const load_cost now = cost.as_stored();
    // A cost exactly at the limit passes.
    if (now <= most_file_load_cost)
        return;
    const std::string most = ", at most " + std::to_string(most_file_load_cost);
    std::string fault = "costs more than one file may";
    if (!cost.facts) {
        fault += " (" + std::to_string(now) + " ns of work" + most + ")";
    } else if (!cost.facts->compressed) {
        fault += " to read (" + std::to_string(now) + " ns of work stored raw" + most + ")";
    } else {
        const load_cost raw = cost.stored_raw();
        fault += " to read (" + std::to_string(now) + " ns of work stored as xz" + most + "; " + std::to_string(raw) +
                 " stored raw";
        // Raw storage is suggested only if it would pass. Where xz_worth_keeping holds, mkres
        // would choose xz again, so the text names --no-compress.
        if (raw <= most_file_load_cost)
            fault += xz_worth_keeping(cost.facts->size, cost.facts->stored) ? ", as mkres pack --no-compress stores it"
                                                                            : ", as mkres packs it";
        fault += ")";
    }
    BOOST_THROW_EXCEPTION(data_error(what.empty() ? fault : what + ": " + fault));
}

} // namespace corvane::fs
