#include "engine/ui/shutdown_hooks.hpp"

#include "core/log.hpp"

#include <exception>
#include <vector>

namespace corvane::quorvin {

namespace {

std::vector<shutdown_hook>& hooks()
{
    static std::vector<shutdown_hook> list;
    return list;
}

} // namespace

void add_shutdown_hook(shutdown_hook hook) { hooks().push_back(hook); }

void run_shutdown_hooks()
{
    // Taken out first: a hook that registers another one adds it to the next round.
    std::vector<shutdown_hook> pending;
    pending.swap(hooks());
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception& e) {
            log(log_level::error, "Exception in shutdown hook: %s", e.what());
        } catch (...) {
            log(log_level::error, "Exception in shutdown hook: <unknown exception>");
        }
    }
}

std::size_t shutdown_hook_count() { return hooks().size(); }

} // namespace corvane::quorvin
