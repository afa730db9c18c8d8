#pragma once
// Self-registering configuration variables: a global object of a class derived
// from config_var_base is read from the file "config" in the user data folder (one
// "name=value" line per variable, in name order) and may be set from the command
// line by an argument "name=value". The game keeps its own sectioned settings file
// and does not use this. Main thread only; the list carries no lock.

#include <map>
#include <string>

namespace corvane {

class config_var_base {
public:
    // Stores the name (not copied: it must outlive the variable) and puts the
    // variable at the front of the registration list.
    explicit config_var_base(const char* name);
    config_var_base(const config_var_base&) = delete;
    config_var_base& operator=(const config_var_base&) = delete;
    // Takes the variable out of the registration list; the others keep their order.
    virtual ~config_var_base();

    const char* name() const { return name_; }
    // The variable constructed before this one, or null.
    config_var_base* next() const { return next_; }

    // The current value as the text written to the file.
    virtual std::string value_text() const = 0;
    // A value read from the config file (the text after the first "=").
    virtual void set_from_file(const std::string& value) = 0;
    // A value given on the command line.
    virtual void set_from_command_line(const std::string& value) = 0;

private:
    const char* name_;
    config_var_base* next_;
};

// The most recently constructed variable, or null when none exists.
config_var_base* config_var_list();

// Variables by name (bytewise order). Of two variables with one name, the one
// constructed first is kept.
using config_registry = std::map<std::string, config_var_base*>;

// The name map of all registered variables. std::logic_error for a variable
// without a name.
config_registry build_config_registry();

// Applies one text "name=value" (nothing trimmed; the value may hold more "=")
// through set_from_command_line or set_from_file. An unknown name logs the
// warning "Unrecognized config variable: '%s'". False only when the text has no "=".
bool parse_config_line(config_registry registry, const std::string& line, bool from_command_line);

// Reads the config file (LF or CRLF lines; "Illegal line in config file: '%s'" for
// a line without "="); writes it with the current values when it cannot be opened;
// then applies every command-line argument.
void load_config();

// Writes every registered variable to the config file, in place, in name order.
// Logs an error when the file cannot be written completely.
void save_config();

} // namespace corvane
