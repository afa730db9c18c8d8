#pragma once
// Modules registered by static initialisers of a separate library, which the
// test executable links whole.

#include <string>
#include <vector>

namespace corvane::test {

// "init NAME" and "shutdown NAME" in the order the modules were started and stopped.
std::vector<std::string>& module_trace();

// Makes the module "failing" throw from its init.
extern bool failing_module_throws;

// Live objects of the auto_init_ptr module's type.
extern int owned_objects;

// The auto_init_ptr module's current object, or null.
const int* owned_module_object();

} // namespace corvane::test
