#include "engine/app/game_tiles.hpp"

#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/game/tileset.hpp"
#include "util/text.hpp"

#include <exception>

namespace corvane::quorvin {

namespace {

class game_tile : public ui_tile {
public:
    game_tile(std::shared_ptr<TileSet> tileset, std::shared_ptr<Tile> tile)
        : tileset_(std::move(tileset)), tile_(std::move(tile))
    {}
    int width() const override { return tile_->width(); }
    int height() const override { return tile_->height(); }
    void draw(int x, int y, int frame, int flags, int opacity) const override
    {
        tile_->draw(x, y, frame, flags, opacity);
    }

private:
    // A tile holds its tileset only weakly.
    std::shared_ptr<TileSet> tileset_;
    std::shared_ptr<Tile> tile_;
};

class game_tile_source : public ui_tile_source {
public:
    std::shared_ptr<const ui_tile> tile(const std::string& tileset, int index) override
    {
        // Windows look their tiles up at every draw: the tileset cache logs a
        // missing or damaged file once, and the tileset each bad index once.
        // What else fails (reading the archive) is logged here, as often: once
        // per tileset and index (a story box's portrait may name any).
        try {
            // The interface is what the player sees: read whatever the rest of
            // the data holds in use, and only drawn.
            const reads_for_the_view view;
            std::shared_ptr<TileSet> set = get_tileset(tileset, read_need::shown);
            if (set->waiting())
                return nullptr;
            std::shared_ptr<Tile> found = set->find_tile(index);
            if (!found)
                return nullptr;
            return std::make_shared<game_tile>(std::move(set), std::move(found));
        } catch (const std::exception& e) {
            static told_places told(64, told_data_files());
            tell_once(told, tileset + '\n' + std::to_string(index), log_level::error,
                      "Interface tile %d of tileset '%s': %s", index, cut_text(tileset), e.what());
            return nullptr;
        }
    }
};

} // namespace

std::shared_ptr<ui_tile_source> make_game_tile_source() { return std::make_shared<game_tile_source>(); }

} // namespace corvane::quorvin
