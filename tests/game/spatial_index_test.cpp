// The spatial index against a plain walk of the spatial list: random entities,
// some promising a fixed box, moved by every setter and by movement, resized,
// killed, added twice and erased, with random rectangle queries after each step.

#include "movement_test_support.hpp"

#include "engine/game/spatial_index.hpp"

#include <gtest/gtest.h>

#include <random>

namespace corvane::quorvin::test {
namespace {

class boxed : public mover {
public:
    boxed(int px, int py, int w, int h, bool fixed) : mover(px, py, w, h), fixed_(fixed) {}
    bool fixed_box() override { return fixed_; }

private:
    bool fixed_;
};

// What objects_in_rect must answer: the walk of the list.
std::vector<entity*> walk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    std::vector<entity*> found;
    for (const entity_ref& e : game::state().spatial) {
        if (!e->alive())
            continue;
        const std::int64_t left = std::int64_t{e->x()} - 8 * std::int64_t{e->x_offset()};
        const std::int64_t right = left + 8 * std::int64_t{e->width()};
        const std::int64_t top = std::int64_t{e->y()} - 8 * std::int64_t{e->y_offset()};
        const std::int64_t bottom = top + 8 * std::int64_t{e->height()};
        if (left < x1 && x0 < right && top < y1 && y0 < bottom)
            found.push_back(e.get());
    }
    return found;
}

using spatial_index_test = movement_test;

TEST_F(spatial_index_test, QueriesEqualAWalkOfTheList)
{
    std::mt19937 rng(77);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    enter_rows({"....", "...."});
    std::vector<object_ref<boxed>> made;
    const auto add = [&] {
        object_ref<boxed> b(new boxed(pick(-100, 600), pick(-100, 600), pick(0, 90), pick(0, 90), pick(0, 1) == 1));
        b->x_off = pick(-10, 60);
        b->y_off = pick(-10, 60);
        made.push_back(b);
        game::add_object(b);
    };
    for (int i = 0; i < 60; ++i)
        add();
    for (int step = 0; step < 3000; ++step) {
        boxed& e = *made[std::size_t(pick(0, int(made.size()) - 1))];
        switch (pick(0, 9)) {
        case 0: e.set_x(pick(-200, 700)); break;
        case 1: e.set_fine_y(pick(-1600, 5600)); break;
        case 2: e.move(pick(0, 7), pick(-300, 300)); break;
        case 3:
            // Only boxes that do not promise a fixed size change it.
            if (!e.fixed_box()) {
                e.w = pick(0, 200);
                e.x_off = pick(-20, 120);
            }
            break;
        case 4:
            if (pick(0, 20) == 0)
                e.die();
            break;
        case 5:
            if (pick(0, 10) == 0)
                game::state().spatial.erase_dead();
            break;
        case 6:
            if (pick(0, 10) == 0)
                add();
            break;
        case 7:
            if (pick(0, 30) == 0)
                game::state().spatial.insert(entity_ref(&e));
            break;
        default: break;
        }
        for (int q = 0; q < 3; ++q) {
            std::int64_t x0 = pick(-2000, 6000), y0 = pick(-2000, 6000);
            std::int64_t x1 = x0 + pick(-50, q == 2 ? 8000 : 1200), y1 = y0 + pick(-50, 1200);
            std::vector<entity*> got;
            for (const entity_ref& r :
                 game::objects_in_rect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1), std::int32_t(y1)))
                got.push_back(r.get());
            ASSERT_EQ(got, walk(x0, y0, x1, y1))
                << "step " << step << " query " << x0 << "," << y0 << " " << x1 << "," << y1;
        }
    }
}

TEST_F(spatial_index_test, AnEntityTakenOutOfTheListIsForgotten)
{
    object_ref<boxed> a(new boxed(10, 10, 8, 8, true));
    object_ref<boxed> b(new boxed(20, 10, 8, 8, true));
    game::add_object(a);
    game::add_object(b);
    EXPECT_EQ(game::objects_in_rect_px(0, 0, 100, 100).size(), 2u);
    game::clear_entities();
    // Moving the removed entities is harmless; a new list starts empty.
    a->set_x(50);
    EXPECT_TRUE(game::objects_in_rect_px(0, 0, 100, 100).empty());
    game::add_object(b);
    a->set_x(22);
    b->set_x(60);
    const auto found = game::objects_in_rect_px(55, 0, 100, 100);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get(), b.get());
}

} // namespace
} // namespace corvane::quorvin::test
