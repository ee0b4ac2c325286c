# Peak memory of whole converter runs over the size of their input.
add_executable(memory_bench ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp)
target_link_libraries(memory_bench PRIVATE tazu_engine benchmark::benchmark)
target_compile_definitions(memory_bench PRIVATE TAZU_CONVERT="$<TARGET_FILE:tazu-convert>")
add_dependencies(memory_bench tazu-convert)
