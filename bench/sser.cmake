# Serialization: our JSON value stream against nlohmann-json on one 10 MB
# document, and a graph of 100,000 managed objects through the kvss and text
# object encodings.
find_package(nlohmann_json REQUIRED)
corvane_add_bench(NAME sser_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sser_bench.cpp
                  LIBS corvane_sser nlohmann_json::nlohmann_json)
