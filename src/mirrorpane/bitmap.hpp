#pragma once
// The image type the rest of the system passes around: a small handle to one
// shared bitmap_data. Copying a bitmap shares the pixels; the first write
// through a handle whose data is shared gives that handle a private copy. A
// bitmap is also a render target: drawing into it always goes through the
// software drawing functions, whatever display driver is open, and every draw
// is cut to the bitmap's bounds.

#include "mirrorpane/bitmap_data.hpp"
#include "mirrorpane/render_target.hpp"

#include <boost/rational.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>

struct SDL_Surface;

namespace corvane::mirrorpane {

struct sw_target;

class bitmap : public render_target {
public:
    // Construction
    // A new empty (0 × 0) bitmap.
    bitmap();
    // A new bitmap of that size; its pixels are created on first access, all
    // 0xFF000000. std::length_error for a negative size or too many pixels.
    bitmap(int width, int height);
    explicit bitmap(point size);
    // A copy of the array; its index (0, 0) becomes the origin.
    explicit bitmap(const corvane::multi_array<unsigned int, 2>& pixels);
    // Takes over the array's pixels without copying them.
    explicit bitmap(corvane::multi_array<unsigned int, 2>&& pixels);
    // Takes over the surface (freeing it in every case): blitted onto a clear
    // 32-bit ARGB surface with its own blend mode (so alpha surfaces come out
    // premultiplied, colour-keyed pixels transparent), alpha becomes the
    // transparency byte. std::bad_alloc when the conversion surface cannot be
    // made, std::invalid_argument for no surface.
    explicit bitmap(SDL_Surface* surface);
    // Shares the other bitmap's data.
    bitmap(const bitmap& other) = default;
    bitmap& operator=(const bitmap& other);
    virtual ~bitmap();

    // Reading (never creates a copy, never changes what other handles see)
    int width() const { return data_->width(); }
    int height() const { return data_->height(); }
    bool empty() const { return data_->empty(); }
    point origin() const { return data_->origin(); }
    // Row y (width pixels); creates the pixels first when they do not exist.
    const unsigned int* row(int y) const { return data_->row(y); }
    // The pixel at p, or 0xFF000000 while the pixels were never created.
    std::uint32_t pixel(point p) const;
    // The light value at p, or 0 while there is no light map.
    std::uint32_t light(point p) const;
    bool is_opaque() const { return data_->is_opaque(); }
    bool has_partial_transparency() const { return data_->has_partial_transparency(); }
    // The display driver's copy of the pixels, or null.
    native_bitmap* native() const { return data_->native(); }
    const bitmap_data& data() const { return *data_; }
    // Handles sharing this bitmap's data, this one included.
    long use_count() const { return long(data_->use_count()); }

    // Writing
    // Row y after detach, invalidate and materialise; valid until the next
    // operation on the bitmap.
    unsigned int* row_for_write(int y);
    unsigned int* pixel_for_write(point p);
    // The light map, created dark on first use. It is not image content: no
    // detach, no invalidate; writes reach every handle that shares the data.
    unsigned int* light_for_write(point p);
    unsigned int* light_row(int y);
    const unsigned int* light_row(int y) const;
    // Gives this handle a private copy of shared data (pixels, light map,
    // size, origin, scan; no variants, no native copy).
    void detach();
    // Moves the origin (the pixel drawing places at the drawing position).
    void set_origin(point p);
    // Stores the display's copy of the pixels in the shared data (no detach:
    // it serves every handle) and puts the data on the list of native copies.
    void set_native(std::unique_ptr<native_bitmap> copy);

    // Resampling (detach first; nothing for a factor of 1)
    void upscale_pixel_art(int n);
    void upscale(int n);
    void downscale(int n);
    // upscale_pixel_art (respectively upscale) by p, then downscale by q.
    void scale_pixel_art(const boost::rational<int>& factor);
    void scale(const boost::rational<int>& factor);

    // Render target
    // Flag 4 frees the light map, flag 1 makes every stored pixel transparent;
    // flag 2 has no meaning here.
    void clear(const clear_flags& flags) override;
    void draw_bitmap(bitmap& source, const rect& destination, const rect& source_rect,
                     const draw_state& state) override;
    void fill(std::uint32_t colour, const std::optional<rect>& area, const draw_state& state) override;
    void draw_quad(const quad& q, bitmap* texture, const draw_state& state) override;
    // Clipped to the clip rectangle and the bitmap.
    void draw_quad_clipped(const quad& q, bitmap* texture, const draw_state& state, const rect& clip) override;
    void present() override {}
    point size() override { return data_->size(); }

private:
    // detach, invalidate, materialise and materialise_light: the buffers a
    // draw writes.
    sw_target prepare_draw();

    boost::intrusive_ptr<bitmap_data> data_;
};

} // namespace corvane::mirrorpane
