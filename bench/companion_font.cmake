# Making a companion font.
add_executable(companion_font_bench ${CMAKE_CURRENT_LIST_DIR}/companion_font_bench.cpp)
target_link_libraries(companion_font_bench PRIVATE tazu_engine benchmark::benchmark)
