/*
 * Maps the names a script may use to ids and checks how they are used. Symbols carry an id, an
 * assignable flag and an argument range; method names sit in a separate set without ids. A
 * symbol's id is its index in names_, so lookup goes from name to id through the map and name_of
 * goes back through the vector.
 */
#include "engine/script/symbol_table.hpp"

#include "core/log.hpp"
#include "core/text_errors.hpp"
#include "engine/script/token_stream.hpp"

namespace corvane::quorvin {

std::int32_t SymbolTable::add_symbol(const std::string& name, bool assignable, std::int32_t min_args,
                                     std::int32_t max_args)
{
    if (const auto found = symbols_.find(name); found != symbols_.end()) {
        log(log_level::error, "Symbol '%s' multiply added to symbol table.", name);
        return found->second.id;
    }
    // Taken before push_back, so it is the index the name is about to fill.
    const auto id = static_cast<std::int32_t>(names_.size());
    names_.push_back(name);
    symbols_.emplace(name, symbol{id, assignable, min_args, max_args});
    return id;
}

void SymbolTable::add_method(const qstring& name) { methods_.insert(name); }

bool SymbolTable::is_method(const qstring& name) const { return methods_.count(name) != 0; }

// The set's transparent comparator lets find take the std::string without building a qstring.
bool SymbolTable::is_method(const std::string& name) const { return methods_.find(name) != methods_.end(); }

std::int32_t SymbolTable::lookup(const std::string& name, bool for_assignment, std::int32_t argument_count) const
{
    const auto found = symbols_.find(name);
    if (found == symbols_.end())
        return -1;
    const symbol& s = found->second;
    if (for_assignment && !s.assignable)
        throw parse_error("'" + name + "' cannot be assigned to");
    if (argument_count != -1 && (argument_count < s.min_args || argument_count > s.max_args))
        tell_text_error("Invalid number of arguments for '" + name + "'");
    return s.id;
}

const std::string& SymbolTable::name_of(std::int32_t id) const
{
    // Static, so the returned reference outlives the call.
    static const std::string none;
    return id >= 0 && static_cast<std::size_t>(id) < names_.size() ? names_[static_cast<std::size_t>(id)] : none;
}

} // namespace corvane::quorvin
