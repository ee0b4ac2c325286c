# Lines that once cost time or memory out of proportion to their size: many tabs on one
# line, and one very long line.
add_executable(long_lines_bench ${CMAKE_CURRENT_LIST_DIR}/long_lines_bench.cpp)
target_link_libraries(long_lines_bench PRIVATE tazu_engine benchmark::benchmark)
