# The runner's own cost per tick (event pump with an empty queue, action update,
# the interaction's update) against a bare SDL event loop.
corvane_add_bench(NAME input_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp LIBS quorvin_ui)
