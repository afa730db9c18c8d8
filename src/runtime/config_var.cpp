/*
 * Keeps a linked list of self-registered variables and moves their values to and from the config
 * file and in from the command line. Constructors and destructors maintain the list; loading and
 * saving first build a name map from it. load_config applies the file before the command line, so
 * an argument overrides the stored value.
 */
#include "runtime/config_var.hpp"

#include "core/log.hpp"
#include "runtime/command_line.hpp"
#include "runtime/user_folder.hpp"
#include "util/fs/file_stream.hpp"

#include <istream>
#include <stdexcept>

namespace corvane {

namespace {

// Constant-initialised, so valid before any static constructor runs.
constinit config_var_base* list_head = nullptr;

fs::path config_file() { return user_data_directory() / "config"; }

} // namespace

config_var_base::config_var_base(const char* name) : name_(name), next_(list_head) { list_head = this; }

config_var_base::~config_var_base()
{
    // Walking the links rather than the objects lets the head and an inner element be removed by
    // the same assignment.
    for (config_var_base** link = &list_head; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            return;
        }
    }
}

config_var_base* config_var_list() { return list_head; }

config_registry build_config_registry()
{
    config_registry registry;
    // Newest first, each overwriting: the oldest of a shared name stays.
    for (config_var_base* var = list_head; var; var = var->next()) {
        if (!var->name())
            throw std::logic_error("configuration variable without a name");
        registry[var->name()] = var;
    }
    return registry;
}

bool parse_config_line(config_registry registry, const std::string& line, bool from_command_line)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    const auto found = registry.find(name);
    if (found == registry.end()) {
        log(log_level::warning, "Unrecognized config variable: '%s'", name);
        // Still true, because on false load_config would report the line as illegal as well.
        return true;
    }
    if (from_command_line)
        found->second->set_from_command_line(value);
    else
        found->second->set_from_file(value);
    return true;
}

void load_config()
{
    const config_registry registry = build_config_registry();
    {
        fs::ifile_stream in(config_file());
        if (in.buffer()) {
            std::string line;
            while (std::getline(in, line)) {
                // getline leaves the carriage return of a CRLF ending in place; without this it
                // would become part of the value.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.empty())
                    continue;
                if (!parse_config_line(registry, line, false))
                    log(log_level::warning, "Illegal line in config file: '%s'", line);
            }
        } else {
            // Runs before the arguments are applied, so the new file does not pick up values from
            // this command line.
            save_config();
        }
    }
    // The program's path is passed in too; a text without an equals sign returns false, which is
    // ignored here.
    for (const std::string& argument : command_line_arguments())
        parse_config_line(registry, argument, true);
}

void save_config()
{
    log(log_level::debug, "Saving configuration...");
    fs::ofile_stream out(config_file());
    if (!out.buffer())
        return;
    log(log_level::debug, "Really saving configuration...");
    for (const auto& [name, var] : build_config_registry())
        out << name << '=' << var->value_text() << '\n';
    // A buffered stream may notice a failed write only when flushed, so the state is tested
    // afterwards.
    out.flush();
    if (!out)
        log(log_level::error, "Writing the config file '%s' failed", config_file().str());
}

} // namespace corvane
