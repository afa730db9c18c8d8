// Prints "main", then the id of the first new text interned in main, to stdout.
// The intern table must already have been created (and have logged that) before main.
#include "util/qstring.hpp"

#include <cstdio>

int main()
{
    std::fputs("main\n", stderr);
    const corvane::qstring first("a text that is not a well-known identifier");
    const corvane::qstring second("another new text");
    const corvane::qstring again("a text that is not a well-known identifier");
    std::printf("%d %d %d %d\n", first.id(), second.id(), again.id(), corvane::qstring("x").id());
    return 0;
}
