#pragma once
// What every request to end the program derives from: the framework's
// corvane::quit_exception and the engine's quit from its event pump (a window
// closed in the middle of a story box, a film, a menu). A quit is no failure:
// it passes every handler on its way to the program's main function, so a
// handler that catches everything lets it pass first:
//     catch (const quit_request&) { throw; } catch (...) { ... }

namespace corvane {

struct quit_request {};

} // namespace corvane
