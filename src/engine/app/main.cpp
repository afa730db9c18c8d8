/*
 * Hands the arguments and game_main to run_main, whose result becomes the exit status.
 */
#include "engine/app/game_main.hpp"
#include "runtime/startup.hpp"

int main(int argc, char** argv) { return corvane::run_main(argc, argv, corvane::quorvin::game_main); }
