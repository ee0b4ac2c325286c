# Restoring converted text: the table mode and the Flash preset's layout in DejaVu Sans.
add_executable(restore_bench ${CMAKE_CURRENT_LIST_DIR}/restore_bench.cpp)
target_link_libraries(restore_bench PRIVATE tazu_engine tazu_panel_logic tazu_bench_corpus
                                            benchmark::benchmark)
