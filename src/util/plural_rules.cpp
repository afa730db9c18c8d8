/*
 * Picks a plural form for a count and writes ordinal numbers, both by switching on the id of an
 * interned language code, with no state kept between calls. The two switches are separate lists:
 * ss_gl has its own ordinal form but takes the default plural index 0, while ss_de has a plural
 * rule and the default ordinal.
 */
#include "util/plural_rules.hpp"

#include <ostream>

namespace corvane {

unsigned plural_index(std::uint64_t n, const qstring& language)
{
    const std::uint64_t m10 = n % 10;
    const std::uint64_t m100 = n % 100;
    // Counts ending in 10 to 19 break the last-digit rules: for ss_ru, 22 gives 1 but 12 gives 2.
    const bool teen = m100 >= 10 && m100 <= 19;
    switch (language.id()) {
    case ss_en:
    case ss_nl:
    case ss_es:
    case ss_pt:
    case ss_it:
    case ss_sv:
    case ss_de:
    case ss_nb:
    case ss_nn:
    case ss_da:
    case ss_fo:
    case ss_el:
    case ss_fi:
    case ss_et:
    case ss_he:
    case ss_eo:
    case ss_tr:
    case ss_hu:
    case ss_bg:
    case ss_id: return n == 1 ? 0 : 1;
    case ss_fr: return n > 1 ? 1 : 0;
    case ss_ga: return n == 1 ? 0 : n == 2 ? 1 : 2;
    case ss_lv: return m10 == 1 && m100 != 11 ? 0 : n != 0 ? 1 : 2;
    case ss_ro:
    case ss_mo: return n == 1 ? 0 : (n == 0 || (m100 >= 1 && m100 <= 19)) ? 1 : 2;
    case ss_lt: return m10 == 1 && m100 != 11 ? 0 : (m10 >= 2 && !teen) ? 1 : 2;
    case ss_ru:
    case ss_uk:
    case ss_be:
    case ss_sr:
    case ss_hr: return m10 == 1 && m100 != 11 ? 0 : (m10 >= 2 && m10 <= 4 && !teen) ? 1 : 2;
    case ss_cs:
    case ss_sk: return n == 1 ? 0 : (n >= 2 && n <= 4) ? 1 : 2;
    // Unlike the ss_ru group, form 0 is for 1 itself: 21 gives 2 here and 0 there.
    case ss_pl: return n == 1 ? 0 : (m10 >= 2 && m10 <= 4 && !teen) ? 1 : 2;
    case ss_sl: return m100 == 1 ? 0 : m100 == 2 ? 1 : (m100 == 3 || m100 == 4) ? 2 : 3;
    case ss_ar:
        if (n <= 2)
            return static_cast<unsigned>(n);
        // n is above 2 here: 103 gives 3, 111 gives 4, and 100 to 102 give 5.
        if (m100 >= 3 && m100 <= 10)
            return 3;
        return m100 >= 11 ? 4 : 5;
    default: return 0;
    }
}

std::ostream& operator<<(std::ostream& out, const ordinal& o)
{
    // Any gender other than ss_f, unset included, takes the masculine form.
    const bool feminine = o.gender.id() == ss_f;
    const std::uint64_t n = o.number;
    switch (o.language.id()) {
    case ss_en: {
        const char* suffix = "th";
        // 10 to 19 keep "th" whatever their last digit: 111th, but 121st.
        if (n % 100 < 10 || n % 100 > 19) {
            switch (n % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
            }
        }
        return out << n << suffix;
    }
    case ss_fr:
        if (n == 1)
            return out << (feminine ? "1re" : "1er");
        return out << n << 'e';
    case ss_nl: return out << 'e';
    case ss_es:
    case ss_pt:
    case ss_gl:
    case ss_it: return out << (feminine ? "\xC2\xAA" : "\xC2\xBA");
    case ss_ga: return out << "u\xCC\x81";
    case ss_sv: return out << ":e";
    default: return out << n << '.';
    }
}

} // namespace corvane
