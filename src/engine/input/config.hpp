#pragma once
// The settings file "config" in the current user folder: named sections of
// key-value pairs, loaded at the first access and written back whole after every
// change. Its text, for every section in name order:
//
//   "[" name "]" LF
//   key "=" value LF        for every key in key order
//   LF
//
// Names, keys and values are UTF-8 compared byte by byte; nothing is trimmed.
// Reading turns CR LF and lone CR into LF, skips empty lines, takes a line that
// starts with "[" and ends with "]" as a section header (key lines before any
// header go to the section with the empty name), splits other lines at their
// first "=", and logs and drops every other line (the first five one by one, the
// rest as one count). Only a regular file of at most 1 MiB is read. Main thread only.

#include <iosfwd>
#include <map>
#include <string>

namespace corvane::quorvin::config {

// One section: key -> value, in byte order.
using settings_section = std::map<std::string, std::string>;
// Every section by name, in byte order.
using settings = std::map<std::string, settings_section>;

// Access
// The section of that name, created empty when missing (it reaches the file with
// the next write). The first call loads the file.
settings_section& section(const std::string& name);
// The value under the key, or the empty string.
std::string get(const settings_section& section, const std::string& key);
// Stores the value and writes the whole file, also when the value is unchanged;
// false when the file could not be written (the value stays in memory).
bool set(settings_section& section, const std::string& key, const std::string& value);

// The file
// Writes every section to the file (loading it first when that has not happened
// yet): a new file beside it, flushed and synced,
// then renamed over it, the previous copy kept as "config.bak". False, after an
// error-level log line, when any step fails; the old file is then untouched.
bool save();
// Reads the file into memory; called by the first section() call. A missing file
// is created empty (after a warning); an unreadable one leaves the settings empty.
// A FIFO, a device or a file over 1 MiB under the name is not read (after a
// warning) and counts as no file: the settings start empty, nothing is created,
// and the next write replaces it.
// A file with key lines is written back once, normalised.
void load();
// The key lines of one section.
void write_section(const settings_section& section, std::ostream& out);

// The text form
// The settings that a file's text holds; invalid lines are skipped, the first
// five logged one by one and the rest in one count.
// `key_lines` counts the key lines read.
settings parse(const std::string& text, int* key_lines = nullptr);
// The file's text for the settings.
std::string format(const settings& all);

// Forgets everything in memory and the loaded flag (tests).
void reset();

} // namespace corvane::quorvin::config
