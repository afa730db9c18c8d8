#pragma once
// The current user folder: where the settings file and the savegames live. The
// shell chooses it at start-up (the user data folder, or the folder of a savegame
// named on the command line) before anything reads a setting. Main thread only.

#include <boost/filesystem/path.hpp>

namespace corvane::quorvin {

// The folder chosen last; until one is chosen, the user data folder of the
// start-up layer (corvane::user_data_os_directory).
const boost::filesystem::path& user_data_dir();
void set_user_data_dir(const boost::filesystem::path& folder);
// Forgets the choice, so that the user data folder is used again (tests).
void reset_user_data_dir();

} // namespace corvane::quorvin
