# The presets' whole-line visual order against their older word reversal, on the same lines.
add_executable(visual_order_bench ${CMAKE_CURRENT_LIST_DIR}/visual_order_bench.cpp)
target_link_libraries(visual_order_bench PRIVATE tazu_engine tazu_panel_logic benchmark::benchmark)
