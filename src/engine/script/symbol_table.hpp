#pragma once
// The names one kind of script may use: built-in functions and variables by id,
// and, for scripts that run on an object, the object's method and attribute names.

#include "util/qstring.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane::quorvin {

class SymbolTable {
public:
    struct symbol {
        std::int32_t id;
        // A variable that scripts may assign.
        bool assignable;
        // The accepted argument counts (both 0 for a variable).
        std::int32_t min_args;
        std::int32_t max_args;
    };

    explicit SymbolTable(bool object_context) : object_context_(object_context) {}

    // The new symbol's id (ids count from 0 in the order of the calls); a name added
    // again logs "Symbol '%s' multiply added to symbol table." and keeps its first entry.
    std::int32_t add_symbol(const std::string& name, bool assignable, std::int32_t min_args, std::int32_t max_args);
    void add_method(const qstring& name);
    // Whether the name is a method name (compared by text).
    bool is_method(const qstring& name) const;
    bool is_method(const std::string& name) const;
    // The id, or -1 for a name that is no symbol. An assignment to a symbol that is not
    // assignable throws parse_error "'NAME' cannot be assigned to"; an argument count
    // (-1: unchecked) outside the symbol's range logs "Invalid number of arguments for 'NAME'".
    std::int32_t lookup(const std::string& name, bool for_assignment, std::int32_t argument_count) const;

    bool object_context() const noexcept { return object_context_; }
    // The name of a symbol id (the empty string for an unknown id).
    const std::string& name_of(std::int32_t id) const;
    std::size_t size() const noexcept { return names_.size(); }

private:
    struct by_text {
        using is_transparent = void;
        bool operator()(const qstring& a, const qstring& b) const { return a.str() < b.str(); }
        bool operator()(const qstring& a, const std::string& b) const { return a.str() < b; }
        bool operator()(const std::string& a, const qstring& b) const { return a < b.str(); }
    };

    std::map<std::string, symbol> symbols_;
    std::set<qstring, by_text> methods_;
    std::vector<std::string> names_;
    bool object_context_;
};

} // namespace corvane::quorvin
