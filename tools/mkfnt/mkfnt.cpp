/*
 * Picks one of three commands by its name and argument count, runs it, and turns the outcome into
 * an exit status. Each command is a chain from read_file through a conversion to an output, and
 * any exception on the way ends in the one handler that prints it.
 */
#include "mkfnt.hpp"
#include "tool_files.hpp"

#include "font_preview.hpp"
#include "font_source.hpp"

#include "core/error.hpp"
#include "util/image/png.hpp"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>

#include <fstream>
#include <iterator>

namespace corvane::mkfnt {

namespace bfs = boost::filesystem;

namespace {

const char* const usage_text = "usage: mkfnt build SOURCE OUTPUT.fnt\n"
                               "       mkfnt source FONT.fnt\n"
                               "       mkfnt preview FONT.fnt OUTPUT.png\n";

using tools::describe;
using tools::read_file;
using tools::write_file;

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        // The count is part of the match, so a known command with the wrong number of arguments
        // falls through to the usage text.
        if (args.size() == 3 && args[0] == "build") {
            // The font is built completely before write_file is called, so an error in the source
            // leaves an existing output untouched.
            write_file(args[2], build_font(read_file(args[1]), args[1]));
            return 0;
        }
        if (args.size() == 2 && args[0] == "source") {
            out << font_to_source(read_file(args[1]));
            return 0;
        }
        if (args.size() == 3 && args[0] == "preview") {
            image_properties properties;
            // A fixed time, so that the same font always gives the same file.
            properties.modification_time = boost::posix_time::ptime(boost::gregorian::date(2000, 1, 1));
            const std::string title = "font \"" + bfs::path(args[1]).stem().string() + "\"";
            // The title uses the file name without folder or extension.
            write_file(args[2], encode_png(render_font_preview(read_file(args[1]), title), properties));
            return 0;
        }
    } catch (const std::exception& e) {
        err << "mkfnt: " << describe(e) << '\n';
        return 1;
    }
    // Reached only when no command matched.
    err << usage_text;
    return 2;
}

} // namespace corvane::mkfnt
