add_executable(preview_bench ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp)
target_link_libraries(preview_bench PRIVATE tazu_engine tazu_panel_logic benchmark::benchmark)
