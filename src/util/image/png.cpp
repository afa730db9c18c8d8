#include "util/image/png.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/throw_exception.hpp>
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

// libpng reports failures by longjmp to the setjmp in png_jmpbuf. Every call
// into libpng that may fail therefore sits in one of the small "stage" functions
// below, whose frames hold no object with a destructor; the callbacks catch what
// they could throw and leave through png_error. Anything C++ that may throw
// (allocation, date checks) runs between the stages, after libpng has returned.

[[noreturn]] void throw_png_error() { BOOST_THROW_EXCEPTION(data_error("Png error.")); }

// Raw pixel data inflates from at most this many times as many compressed bytes
// (deflate's best case: a 258-byte match in two bits).
constexpr std::uint64_t deflate_max_ratio = 1032;

// Ancillary chunks (text, palettes of suggestions, unknown chunks) libpng keeps.
constexpr png_uint_32 chunk_cache_max = 256;

// Every allocation libpng makes while reading one file comes out of a budget:
// a chunk that declares a huge length (libpng allocates the declared length
// before reading it) or many large text chunks get refused memory, and libpng
// drops the chunk or fails, instead of taking gigabytes. Once the header is
// known, the row buffers' share is added (grant_pixel_memory).
struct memory_budget {
    std::size_t live = 0;
    std::size_t limit = png_memory_budget;
    std::size_t largest = png_max_allocation;
};

// Alignment kept in front of each block for its size.
constexpr std::size_t block_header = 16;

// libpng's inflate state, window and data buffer: well under this.
constexpr std::size_t inflate_memory = 256u << 10;

// What libpng allocates to decode the pixels of an image this wide: two row
// buffers of at most 8 bytes a pixel (16-bit RGBA) plus its padding, and its
// inflate state. Granted on top of what the chunks before the data hold.
void grant_pixel_memory(memory_budget& budget, png_uint_32 width)
{
    const std::size_t row = 8 * (std::size_t(width) + 8) + 64;
    budget.largest = std::max(budget.largest, row);
    budget.limit += 2 * row + inflate_memory;
}

png_voidp budget_malloc(png_structp png, png_alloc_size_t size)
{
    auto* budget = static_cast<memory_budget*>(png_get_mem_ptr(png));
    if (size > budget->largest || size > budget->limit - budget->live)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + block_header));
    if (!block)
        return nullptr;
    const std::size_t recorded = size;
    std::memcpy(block, &recorded, sizeof recorded);
    budget->live += size;
    return block + block_header;
}

void budget_free(png_structp png, png_voidp pointer)
{
    if (!pointer)
        return;
    auto* budget = static_cast<memory_budget*>(png_get_mem_ptr(png));
    unsigned char* block = static_cast<unsigned char*>(pointer) - block_header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->live -= size;
    std::free(block);
}

// libpng's warnings go to the log; nothing may leave the callback but a return.
void png_log_warning(png_structp, png_const_charp message) noexcept
{
    try {
        log(log_level::warning, "Png warning: %s", message);
    } catch (...) {
    }
}

// A run of the file's bytes that libpng reads.
struct byte_span {
    std::size_t begin;
    std::size_t end;
};

// The runs of the file libpng reads: everything but the ancillary chunks (type
// starting with a lower-case letter) of more than png_max_chunk_bytes after the
// header, each left out with a logged warning. libpng would refuse the whole
// file for one of them. The walk stops at IEND, or at a chunk that is malformed
// or does not fit the bytes left, and leaves the rest to libpng.
std::vector<byte_span> kept_spans(const unsigned char* data, std::size_t size)
{
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
               std::uint32_t(data[at + 3]);
    };
    const auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::vector<byte_span> spans;
    std::size_t kept_from = 0;
    std::size_t at = 8;
    bool first = true;
    while (at + 12 <= size) {
        const std::uint64_t length = be32(at);
        const unsigned char* type = data + at + 4;
        if (length > size - at - 12 || !std::all_of(type, type + 4, letter))
            break;
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (first && name != "IHDR")
            break;
        if (name == "IEND")
            break;
        const std::size_t next = at + 12 + std::size_t(length);
        if (!first && type[0] >= 'a' && length > png_max_chunk_bytes) {
            log(log_level::warning, "Png warning: %s chunk of %s bytes left out, more than the %s-byte limit", name,
                length, png_max_chunk_bytes);
            spans.push_back({kept_from, at});
            kept_from = next;
        }
        first = false;
        at = next;
    }
    spans.push_back({kept_from, size});
    return spans;
}

struct read_source {
    const unsigned char* data;
    const std::vector<byte_span>* spans;
    // The span being read and the position in the file.
    std::size_t span;
    std::size_t position;
};

// A short read is an error: libpng must never work on bytes that are not there.
void png_stream_read(png_structp png, png_bytep out, std::size_t length)
{
    auto* source = static_cast<read_source*>(png_get_io_ptr(png));
    const std::vector<byte_span>& spans = *source->spans;
    while (length > 0) {
        while (source->span < spans.size() && source->position >= spans[source->span].end) {
            if (++source->span < spans.size())
                source->position = spans[source->span].begin;
        }
        if (source->span >= spans.size())
            png_error(png, "Read past the end of the data");
        const std::size_t n = std::min(length, spans[source->span].end - source->position);
        std::memcpy(out, source->data + source->position, n);
        source->position += n;
        out += n;
        length -= n;
    }
}

struct write_sink {
    std::string* out;
    std::exception_ptr failure;
};

void png_stream_write(png_structp png, png_bytep data, std::size_t length)
{
    auto* sink = static_cast<write_sink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        sink->out->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        sink->failure = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "Write failed");
}

void png_stream_flush(png_structp) {}

// Owns a read or write structure with its information structure; reading
// allocates from the structure's own budget.
struct png_handles {
    bool writing;
    memory_budget budget;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit png_handles(bool for_writing) : writing(for_writing)
    {
        png = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)
                      : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_log_warning, &budget,
                                                 budget_malloc, budget_free);
        if (!png)
            BOOST_THROW_EXCEPTION(std::bad_alloc());
        info = png_create_info_struct(png);
        if (!info) {
            destroy();
            BOOST_THROW_EXCEPTION(std::bad_alloc());
        }
    }
    ~png_handles() { destroy(); }
    png_handles(const png_handles&) = delete;
    png_handles& operator=(const png_handles&) = delete;

    void destroy()
    {
        if (!png)
            return;
        if (writing)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        else
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }
};

// What the header says, before and after the read transforms.
struct header_info {
    png_uint_32 width;
    png_uint_32 height;
    int raw_bits_per_pixel;
    int channels;
    int bit_depth;
    std::size_t row_bytes;
    int passes;
};

// Reads up to the image data and sets the transforms that turn every format into
// 8-bit RGBA: palettes and small depths expanded, transparency chunks to alpha,
// grey to RGB, 16-bit samples cut, samples shifted to their significant bits, and
// an opaque alpha byte added where the file has none. An image of more than
// png_max_image_bytes fails here, before libpng sizes anything by it.
bool read_header_stage(png_structp png, png_infop info, read_source* source, header_info* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, png_stream_read);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, png_max_chunk_bytes);
    png_set_chunk_cache_max(png, chunk_cache_max);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    if (std::uint64_t(out->width) * out->height * 4 > png_max_image_bytes)
        return false;
    grant_pixel_memory(*static_cast<memory_budget*>(png_get_mem_ptr(png)), out->width);
    out->raw_bits_per_pixel = png_get_channels(png, info) * png_get_bit_depth(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_sBIT)) {
        png_color_8p significant = nullptr;
        png_get_sBIT(png, info, &significant);
        png_set_shift(png, significant);
    }
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    out->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->channels = png_get_channels(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->row_bytes = png_get_rowbytes(png, info);
    return true;
}

// Exact floor(x / 255) for x up to 65534.
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// RGBA bytes as libpng left them, in place, to premultiplied 0xTTRRGGBB.
void premultiply_in_place(unsigned int* pixels, std::size_t count) noexcept
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: c × a and floor(x / 255) as
    // (x + 1 + (x >> 8)) >> 8 both stay below 2^16.
    const __m128i one = _mm_set1_epi16(1);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i v = _mm_loadu_si128(at);
        __m128i halves[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
        for (__m128i& h : halves) {
            const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, 0xFF), 0xFF);
            const __m128i x = _mm_mullo_epi16(h, a);
            __m128i c = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
            // r, g, b, a lanes to b, g, r, then 255 - a in the last lane.
            c = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xC6), 0xC6);
            h = _mm_or_si128(_mm_andnot_si128(alpha_lane, c), _mm_and_si128(alpha_lane, _mm_sub_epi16(full, a)));
        }
        _mm_storeu_si128(at, _mm_packus_epi16(halves[0], halves[1]));
    }
#endif
    for (; i < count; ++i) {
        std::uint32_t v = pixels[i];
        if constexpr (std::endian::native == std::endian::big)
            v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        const std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
        pixels[i] = (255 - a) << 24 | div255(r * a) << 16 | div255(g * a) << 8 | div255(b * a);
    }
}

// Where the rows go: row y at first + y × step (a step of 0 reuses one row).
struct row_target {
    png_bytep first;
    std::size_t step;
    png_bytep row(png_uint_32 y) const { return first + y * step; }
};

// Reads every row (all passes of an interlaced image, each over every row as
// png_read_image does) and the chunks after the data. With `premultiply`, each
// row of a non-interlaced image is converted while it is still in the cache, and
// an interlaced image once all passes are done.
bool read_rows_stage(png_structp png, png_infop info, const header_info* header, const row_target* rows,
                     bool premultiply)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < header->passes; ++pass) {
        for (png_uint_32 y = 0; y < header->height; ++y) {
            png_read_row(png, rows->row(y), nullptr);
            if (premultiply && header->passes == 1)
                premultiply_in_place(reinterpret_cast<unsigned int*>(rows->row(y)), header->width);
        }
    }
    for (png_uint_32 y = 0; premultiply && header->passes > 1 && y < header->height; ++y)
        premultiply_in_place(reinterpret_cast<unsigned int*>(rows->row(y)), header->width);
    png_read_end(png, info);
    return true;
}

// The text chunks and time, copied out of libpng's structure without raising.
struct png_chunks {
    png_textp text = nullptr;
    int text_count = 0;
    png_timep time = nullptr;
};

bool get_chunks_stage(png_structp png, png_infop info, png_chunks* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_get_text(png, info, &out->text, &out->text_count);
    if (!png_get_tIME(png, info, &out->time))
        out->time = nullptr;
    return true;
}

std::string latin1_to_utf8(const char* text, std::size_t length)
{
    const char* end = text + length;
    const char* first_high = std::find_if(text, end, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::string out(text, first_high);
    if (first_high == end)
        return out;
    out.reserve(length + length / 2);
    for (std::size_t i = static_cast<std::size_t>(first_high - text); i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

image_properties properties_from(png_structp png, png_infop info, const header_info& header)
{
    png_chunks chunks;
    if (!get_chunks_stage(png, info, &chunks))
        throw_png_error();
    image_properties properties;
    properties.width = static_cast<std::int32_t>(header.width);
    properties.height = static_cast<std::int32_t>(header.height);
    for (int i = 0; i < chunks.text_count; ++i) {
        const png_text& t = chunks.text[i];
        std::string value;
        if (t.compression >= PNG_ITXT_COMPRESSION_NONE) {
            if (t.itxt_length > 0)
                value.assign(t.text, t.itxt_length);
        } else if (t.text_length > 0) {
            value = latin1_to_utf8(t.text, t.text_length);
        }
        properties.text[t.key] = std::move(value);
    }
    if (chunks.time) {
        const png_time& t = *chunks.time;
        // Day, then month, then year, each with its own Boost.Date_Time error.
        const boost::gregorian::greg_day day(t.day);
        const boost::gregorian::greg_month month(t.month);
        const boost::gregorian::greg_year year(t.year);
        const boost::gregorian::date date(year, month, day);
        const boost::posix_time::time_duration time_of_day =
            boost::posix_time::microseconds((std::int64_t(t.hour) * 3600 + t.minute * 60 + t.second) * 1000000);
        properties.modification_time = boost::posix_time::ptime(date, time_of_day);
    }
    return properties;
}

// Decodes the pixels into `image` when it is given, else into one reused row, and
// fills `properties` when it is given.
void read_png(const std::string& bytes, multi_array<unsigned int, 2>* image, image_properties* properties)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (png_sig_cmp(data, 0, std::min<std::size_t>(8, bytes.size())) != 0)
        BOOST_THROW_EXCEPTION(data_error("Not a png."));

    const std::vector<byte_span> spans = kept_spans(data, bytes.size());
    png_handles handles(false);
    read_source source{data, &spans, 0, spans.front().begin};
    header_info header{};
    if (!read_header_stage(handles.png, handles.info, &source, &header))
        throw_png_error();
    if (header.channels != 4 || header.bit_depth != 8 || header.row_bytes != std::size_t(header.width) * 4)
        throw_png_error();
    // The pixel data cannot inflate to more than the file allows: checked before
    // anything of the image's size is allocated.
    const std::uint64_t raw_bytes =
        (std::uint64_t(header.width) * header.raw_bits_per_pixel + 7) / 8 * std::uint64_t(header.height);
    if (raw_bytes > deflate_max_ratio * std::uint64_t(bytes.size()))
        throw_png_error();

    std::vector<unsigned char> scratch;
    multi_array<unsigned int, 2> decoded;
    row_target rows{};
    if (image) {
        decoded.resize(static_cast<int>(header.width), static_cast<int>(header.height));
        rows = {reinterpret_cast<png_bytep>(decoded.row(0)), std::size_t(decoded.stride_y()) * sizeof(unsigned int)};
    } else {
        scratch.resize(header.row_bytes);
        rows = {scratch.data(), 0};
    }
    if (!read_rows_stage(handles.png, handles.info, &header, &rows, image != nullptr))
        throw_png_error();
    if (properties)
        *properties = properties_from(handles.png, handles.info, header);
    if (image)
        image->swap(decoded);
}

// One row of premultiplied pixels to straight-alpha RGBA bytes.
void unpremultiply_row(const unsigned int* pixels, std::size_t count, unsigned char* out) noexcept
{
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        const std::uint32_t p = pixels[i];
        const std::uint32_t a = 255 - (p >> 24);
        std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 0 && a != 255) {
            r = std::min<std::uint32_t>(255, r * 255 / a);
            g = std::min<std::uint32_t>(255, g * 255 / a);
            b = std::min<std::uint32_t>(255, b * 255 / a);
        }
        out[0] = static_cast<unsigned char>(r);
        out[1] = static_cast<unsigned char>(g);
        out[2] = static_cast<unsigned char>(b);
        out[3] = static_cast<unsigned char>(a);
    }
}

struct write_job {
    png_uint_32 width;
    png_uint_32 height;
    png_time time;
    png_textp text;
    int text_count;
    // The image's first pixel and the step from one row to the next, in pixels.
    const unsigned int* pixels;
    std::size_t stride;
    // Room for one converted row.
    png_bytep row;
};

bool write_stage(png_structp png, png_infop info, write_sink* sink, const write_job* job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, sink, png_stream_write, png_stream_flush);
    png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_time time = job->time;
    png_set_tIME(png, info, &time);
    if (job->text_count > 0)
        png_set_text(png, info, job->text, job->text_count);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < job->height; ++y) {
        unpremultiply_row(job->pixels + y * job->stride, job->width, job->row);
        png_write_row(png, job->row);
    }
    png_write_end(png, info);
    return true;
}

png_time png_time_of(const boost::posix_time::ptime& when)
{
    png_time t{};
    if (when.is_special()) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        if (!gmtime_r(&now, &utc))
            BOOST_THROW_EXCEPTION(std::runtime_error("could not convert calendar time to UTC time"));
        t.year = static_cast<png_uint_16>(utc.tm_year + 1900);
        t.month = static_cast<png_byte>(utc.tm_mon + 1);
        t.day = static_cast<png_byte>(utc.tm_mday);
        t.hour = static_cast<png_byte>(utc.tm_hour);
        t.minute = static_cast<png_byte>(utc.tm_min);
        t.second = static_cast<png_byte>(utc.tm_sec);
        return t;
    }
    const auto date = when.date();
    const auto time = when.time_of_day();
    t.year = static_cast<png_uint_16>(date.year());
    t.month = static_cast<png_byte>(date.month().as_number());
    t.day = static_cast<png_byte>(date.day());
    t.hour = static_cast<png_byte>(time.hours());
    t.minute = static_cast<png_byte>(time.minutes());
    t.second = static_cast<png_byte>(time.seconds());
    return t;
}

// A PNG keyword as libpng writes it unchanged: 1 to 79 bytes of printable
// Latin-1 (32-126, 161-255), no space at either end and no two in a row.
bool valid_keyword(const std::string& key)
{
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ')
        return false;
    char previous = 0;
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (!((c >= 32 && c <= 126) || c >= 161) || (c == ' ' && previous == ' '))
            return false;
        previous = ch;
    }
    return true;
}

} // namespace

multi_array<unsigned int, 2> decode_png(const std::string& bytes)
{
    multi_array<unsigned int, 2> image;
    if (!bytes.empty())
        read_png(bytes, &image, nullptr);
    return image;
}

image_properties decode_png_properties(const std::string& bytes)
{
    image_properties properties;
    if (!bytes.empty())
        read_png(bytes, nullptr, &properties);
    return properties;
}

std::string encode_png(const multi_array<unsigned int, 2>& image, const image_properties& properties)
{
    if (image.empty())
        return {};
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    std::vector<unsigned char> row(width * 4);

    std::vector<png_text> text;
    text.reserve(properties.text.size());
    for (const auto& [key, value] : properties.text) {
        // libpng writes a value up to its first zero byte; refuse rather than cut it.
        if (!valid_keyword(key) || value.find('\0') != std::string::npos)
            throw_png_error();
        png_text t{};
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(value.c_str());
        t.text_length = 0;
        t.itxt_length = value.size();
        t.lang = const_cast<char*>("");
        t.lang_key = const_cast<char*>("");
        text.push_back(t);
    }

    write_job job{};
    job.width = static_cast<png_uint_32>(width);
    job.height = static_cast<png_uint_32>(height);
    job.time = png_time_of(properties.modification_time);
    job.text = text.data();
    job.text_count = static_cast<int>(text.size());
    job.pixels = height > 0 ? image.row(image.base_y()) : nullptr;
    job.stride = static_cast<std::size_t>(image.stride_y());
    job.row = row.data();

    std::string out;
    // Most images compress to well under a quarter of their pixel bytes.
    out.reserve(std::min<std::size_t>(width * height + 1024, std::size_t(64) << 20));
    write_sink sink{&out, nullptr};
    png_handles handles(true);
    if (!write_stage(handles.png, handles.info, &sink, &job)) {
        if (sink.failure)
            std::rethrow_exception(sink.failure);
        throw_png_error();
    }
    return out;
}

std::string encode_png_default(const multi_array<unsigned int, 2>& image) { return encode_png(image, {}); }

} // namespace corvane
