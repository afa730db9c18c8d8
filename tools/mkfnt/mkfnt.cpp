#include "mkfnt.hpp"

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

std::string read_file(const bfs::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    if (!in)
        BOOST_THROW_EXCEPTION(error("Cannot read %s", p.string()));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const bfs::path& p, const std::string& bytes)
{
    const bfs::path temp = p.string() + ".new";
    {
        std::ofstream os(temp.string(), std::ios::binary | std::ios::trunc);
        os.write(bytes.data(), std::streamsize(bytes.size()));
        os.close();
        if (!os) {
            boost::system::error_code ec;
            bfs::remove(temp, ec);
            BOOST_THROW_EXCEPTION(error("Cannot write %s", p.string()));
        }
    }
    bfs::rename(temp, p);
}

std::string describe(const std::exception& e)
{
    if (const auto* b = dynamic_cast<const boost::exception*>(&e))
        if (const std::string* text = boost::get_error_info<error_description_info>(*b))
            return *text;
    return e.what();
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        if (args.size() == 3 && args[0] == "build") {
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
            write_file(args[2], encode_png(render_font_preview(read_file(args[1]), title), properties));
            return 0;
        }
    } catch (const std::exception& e) {
        err << "mkfnt: " << describe(e) << '\n';
        return 1;
    }
    err << usage_text;
    return 2;
}

} // namespace corvane::mkfnt
