/*
 * Keeps the scripts by code with a running byte total, kept_, adjusted as scripts are set or
 * replaced. Importing copies scripts but leaves their bytes with the table that counted them, and
 * links to that table and those it reaches. Holders are passed along these links, so the byte
 * queries can ask each table about its own holders. The caches learn a changed total only through
 * count(), so call it after setting or taking scripts.
 */
#include "engine/game/map_code_table.hpp"

#include <algorithm>
#include <utility>

namespace corvane::quorvin {

const compiled_function& map_code_table::script(std::size_t code) const
{
    static const compiled_function none;
    return code < scripts_.size() ? scripts_[code] : none;
}

void map_code_table::set(std::size_t code, compiled_function script, std::size_t bytes)
{
    if (code >= scripts_.size())
        return;
    // The old script's bytes go first, so a code set twice counts once: 300 bytes replaced by 200
    // lower kept_ by 100.
    kept_ -= own_bytes_[code];
    // Measured before the move below empties the script.
    own_bytes_[code] = std::max(bytes, compiled_bytes(script));
    kept_ += own_bytes_[code];
    scripts_[code] = std::move(script);
}

void map_code_table::take_from(std::shared_ptr<const map_code_table> imported)
{
    // A table holding itself through imported_ would never be freed.
    if (!imported || imported.get() == this)
        return;
    for (std::size_t code = 0; code < scripts_.size(); ++code)
        if (imported->scripts_[code].body) {
            kept_ -= own_bytes_[code];
            own_bytes_[code] = 0;
            scripts_[code] = imported->scripts_[code];
        }
    if (std::find(imported_.begin(), imported_.end(), imported) != imported_.end())
        return;
    // What holds this table holds the imported one and all it reaches.
    std::vector<const map_code_table*> reached{imported.get()};
    // Copied as it stands now: tables the imported one takes later are not reached from here.
    reached.insert(reached.end(), imported->reached_.begin(), imported->reached_.end());
    for (const map_code_table* table : reached) {
        if (std::find(reached_.begin(), reached_.end(), table) != reached_.end())
            continue;
        reached_.push_back(table);
        // Holders registered before this import are passed on here, later ones by held_by.
        for (const auto& holder : holders_)
            table->add_holder(holder);
    }
    // This ownership keeps the raw pointers in reached_ valid.
    imported_.push_back(std::move(imported));
}

void map_code_table::count() { set_cached_bytes(kept_); }

void map_code_table::held_by(const std::shared_ptr<const void>& holder) const
{
    const struct holder h = {holder.get(), holder};
    add_holder(h);
    for (const map_code_table* table : reached_)
        table->add_holder(h);
}

std::size_t map_code_table::kept_only_for(const void* holder) const
{
    std::size_t bytes = used_besides(holder) ? 0 : kept_;
    for (const map_code_table* table : reached_)
        if (!table->used_besides(holder))
            bytes += table->kept_;
    return bytes;
}

std::size_t map_code_table::bytes_not_in_use() const
{
    std::size_t bytes = in_use() ? 0 : kept_;
    for (const map_code_table* table : reached_)
        if (!table->in_use())
            bytes += table->kept_;
    return bytes;
}

bool map_code_table::used_besides(const void* holder) const
{
    return std::any_of(holders_.begin(), holders_.end(),
                       [holder](const struct holder& h) { return h.at != holder && h.in_use(); });
}

void map_code_table::add_holder(const holder& h) const
{
    // Holders gone are forgotten as new ones come: the list keeps no more
    // than lives, and those of the last round.
    std::erase_if(holders_, [](const holder& gone) { return gone.life.expired(); });
    holders_.push_back(h);
}

bool map_code_table::in_use() const
{
    return std::any_of(holders_.begin(), holders_.end(), [](const holder& h) { return h.in_use(); });
}

} // namespace corvane::quorvin
