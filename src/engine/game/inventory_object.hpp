#pragma once
// An item lying in a level: it falls, bounces off the floor at half its speed
// and is picked up ("chimehi") when the player touches it. Main thread only.

#include "engine/entities/entity.hpp"
#include "engine/game/appearance.hpp"

#include <string>

namespace corvane::quorvin {

class InventoryObject : public entity {
public:
    // At pixel (x, y) with the level flag; speeds in 1/4 pixel per tick. An
    // unknown name throws as item_index.
    InventoryObject(int x, int y, int flag_id, const std::string& item_name, int count, int dx, int dy);
    // By item number, no level flag.
    InventoryObject(int x, int y, int item, int count, int dx, int dy);

    // Savegame: the entity part, the item's name, count, dx, dy.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // The picture's name and the item's, which its record holds (the item is the data's).
    std::int64_t kept_bytes() const override;

    void draw(const draw_context& dc, int x, int y) override;
    void update() override;
    int z_order() override { return 8; }
    // The tile size of the item picture's tileset, read when asked
    // (appearance::tile, read_need::state); 0 while its read waits past the
    // hang guard or the data's memory hard bound (told once), asked again
    // next time.
    int width() override;
    int height() override;
    // Once the picture's tile is found, it is kept, and the box with it.
    bool fixed_box() override { return look_.tile() != nullptr; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

    std::int32_t item() const noexcept { return item_; }
    std::int32_t count() const noexcept { return count_; }
    std::int32_t dx() const noexcept { return dx_; }
    std::int32_t dy() const noexcept { return dy_; }

protected:
    InventoryObject() = default;
    friend object_ref<object> deserialize_object<InventoryObject>(deserializer&);

private:
    // Every constructor ends here, with the item number already looked up.
    InventoryObject(int x, int y, int flag_id, int item, int count, int dx, int dy, bool);

    // The item's picture (its tile cached for the size queries).
    appearance look_;
    std::int32_t dx_ = 0;
    std::int32_t dy_ = 0;
    std::int32_t item_ = 0;
    std::int32_t count_ = 0;
};

} // namespace corvane::quorvin
