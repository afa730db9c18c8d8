/*
 * Keeps the process-wide tile source with a generation number that rises whenever a source is set,
 * which tells each tile reference on its next draw that its cached tile is out of date.
 */
#include "engine/ui/ui_tiles.hpp"

namespace corvane::quorvin {

namespace {

struct source_state {
    std::shared_ptr<ui_tile_source> source;
    // Counts the changes of the source, so that references look again.
    std::uint64_t generation = 1;
};

source_state& state()
{
    static source_state s;
    return s;
}

} // namespace

ui_tile::~ui_tile() = default;
ui_tile_source::~ui_tile_source() = default;

void set_ui_tile_source(std::shared_ptr<ui_tile_source> source)
{
    state().source = std::move(source);
    ++state().generation;
}

std::shared_ptr<const ui_tile> find_ui_tile(const std::string& tileset, int index)
{
    const std::shared_ptr<ui_tile_source>& source = state().source;
    return source ? source->tile(tileset, index) : nullptr;
}

ui_tile_ref::ui_tile_ref(std::string tileset, int index, int flags)
    : tileset_(std::move(tileset)), index_(index), flags_(flags)
{}

void ui_tile_ref::draw(int x, int y, int frame, int flags, int opacity)
{
    // References start at generation 0 and the state at 1, so the first draw looks up; a tile not
    // found is asked for again on each draw while a source is set.
    if (generation_ != state().generation || (!tile_ && state().source)) {
        tile_ = find_ui_tile(tileset_, index_);
        generation_ = state().generation;
    }
    if (tile_)
        tile_->draw(x, y, frame, flags | flags_, opacity);
}

} // namespace corvane::quorvin
