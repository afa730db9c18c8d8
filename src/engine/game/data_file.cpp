/*
 * Reads of the game's data pass through gates in a fixed order, so that a file is refused or made
 * to wait before its bytes are read. data_file_facts comes first for both heads and whole files:
 * it holds the size against the bound and admits any walk of the stored headers. The read's own
 * cost and memory are then put to data_budget, and only then does the archive read. read_data_text
 * builds on read_data_file and may ask the budget a second time, once the tokens can be counted.
 */
#include "engine/game/data_file.hpp"

#include "core/error.hpp"
#include "engine/script/lexer.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/file_cost.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::quorvin {

std::string past_bound_text(const count_bound& bound, std::uint64_t n, const char* unit)
{
    return std::string(bound.refusal) + " (" + std::to_string(n) + " " + unit + ", at most " +
           std::to_string(bound.most) + ")";
}

void throw_data_waits(const std::string& file, admission refused, const std::string& what)
{
    // The flag is true only for a refusal by the memory guard, so a catcher can tell it from the
    // other reasons to wait.
    data_waits waits(what + " waits: " + waiting_reason(refused), refused == admission::past_memory_guard);
    name_file(waits, file);
    BOOST_THROW_EXCEPTION(waits);
}

void admit_data_work(const std::string& file, load_cost cost, std::size_t memory, const std::string& what,
                     read_need need)
{
    const admission a = data_budget::admit(file, cost, memory, need);
    if (a != admission::admitted)
        throw_data_waits(file, a, what);
}

void make_room_for_made_data(const std::string& file, std::size_t bytes, const std::string& what)
{
    if (const admission a = data_budget::make_room(file, bytes, read_need::state); a != admission::admitted)
        throw_data_waits(file, a, what);
}

fs::member_facts data_file_facts(const std::string& file, const count_bound& bound, const std::string& what,
                                 read_need need)
{
    const std::optional<fs::member_facts> facts = fs::resource_archive.facts(file);
    if (!facts)
        BOOST_THROW_EXCEPTION(file_not_found(cut_text(file)));
    if (!bound.holds(facts->size))
        BOOST_THROW_EXCEPTION(data_error(what + ": " + past_bound_text(bound, facts->size, "bytes")));
    if (facts->walk_pending)
        admit_data_work(file, facts->walk_cost, 0, what, need);
    // Asked again because the first facts were taken before the walk; this answer can be empty
    // too, so it is checked like the first.
    const std::optional<fs::member_facts> walked = fs::resource_archive.walked_facts(file);
    if (!walked)
        BOOST_THROW_EXCEPTION(file_not_found(cut_text(file)));
    return *walked;
}

data_file_head read_data_head(const std::string& file, std::uint64_t first, const count_bound& bound,
                              const std::string& what, read_need need)
{
    data_file_head head{data_file_facts(file, bound, what, need), {}};
    const std::uint64_t stored = head.facts.head_stored(first);
    // The memory asked for is `first` bytes even when the file is shorter.
    admit_data_work(file, head.facts.head_cost(first, stored), static_cast<std::size_t>(first), what, need);
    fs::head_bytes read = fs::resource_archive.read_head(file, first);
    // An xz member whose first bytes took more of its stored bytes than its
    // blocks should is charged what it took.
    if (read.stored > stored)
        data_budget::charge(head.facts.head_cost(first, read.stored) - head.facts.head_cost(first, stored));
    head.bytes = std::move(read.bytes);
    return head;
}

fs::member_facts read_data_file(const std::string& file, std::string& out, const count_bound& bound,
                                const std::string& what, const data_file_costs& costs, read_need need)
{
    const fs::member_facts facts = data_file_facts(file, bound, what, need);
    const load_cost work = facts.size * costs.work_per_byte + costs.work_besides;
    // work_after counts in this judgement but not in the admission below, since that work is
    // admitted apart later.
    fs::refuse_past_one_file({facts, work + costs.work_after}, what);
    // With kept_per_byte 16, a file of 1000 bytes asks for 16000, unless kept_at_least is more.
    const std::size_t memory = std::max<std::size_t>(costs.kept_at_least, facts.size * costs.kept_per_byte);
    admit_data_work(file, facts.read_cost() + work, memory, what, need);
    fs::resource_archive.read(file, out);
    return facts;
}

std::string read_data_text(const std::string& file, const data_file_costs& costs, read_need need)
{
    try {
        std::string bytes;
        const fs::member_facts facts = read_data_file(file, bytes, data_text_file_bytes, file, costs, need);
        std::string text = normalize_text(bytes);
        if (costs.work_per_token != 0) {
            // This share was already admitted with the read, so only the excess is asked for
            // below: at 2 a byte and 10 a token, 100 bytes holding 30 tokens make 300 against 200,
            // and 100 more is admitted.
            const load_cost by_bytes = load_cost(bytes.size()) * costs.work_per_byte;
            const load_cost work = text_work(costs, bytes.size(), count_tokens(text));
            if (work > by_bytes) {
                // Its tokens are known once it is read: the file is judged
                // again as a whole, its read and its tokens together.
                fs::refuse_past_one_file({facts, work + costs.work_besides + costs.work_after}, file);
                // No memory is asked for here, as the read's admission covered what the text
                // keeps.
                admit_data_work(file, work - by_bytes, 0, file, need);
            }
        }
        return text;
    } catch (exception& e) {
        name_file(e, file);
        // The bare throw keeps the error's own type, so callers can still tell a wait from a
        // failure.
        throw;
    }
}

} // namespace corvane::quorvin
