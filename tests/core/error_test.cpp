#include "core/error.hpp"

#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Error, FileNotFoundReportsFixedTextAndCarriesTheName)
{
    try {
        BOOST_THROW_EXCEPTION(file_not_found("maps/x.quorvin_map"));
    } catch (const error& e) {
        EXPECT_STREQ(e.what(), "file not found");
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "maps/x.quorvin_map");
        EXPECT_NE(diagnostic_text(e).find("maps/x.quorvin_map"), std::string::npos);
    }
}

} // namespace
} // namespace corvane
