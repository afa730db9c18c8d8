#pragma once
// The levels of the log's lines, apart from the logger (core/log.hpp), so that
// a header that only names a level (a threshold, a level to tell an error at)
// leaves the logger's header to the files that log.

namespace corvane {

// What each level means:
//   debug    - detail for developers (loading steps, counts, timings);
//   info     - normal progress a user may want to see (start-up, shutdown);
//   warning  - something was wrong but the program carried on as intended;
//   error    - an operation failed; the program goes on without its result;
//   critical - the program's own state is broken (a bug, or data lost);
//   none     - logs nothing (a threshold that silences a sink).
enum class log_level : int { debug = 0, info = 1, warning = 2, error = 3, critical = 4, none = 5 };

} // namespace corvane
