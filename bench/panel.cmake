# The converted-text box showing large results; only with the window's widgets.
if(TAZU_WITH_GUI)
    add_executable(panel_bench ${CMAKE_CURRENT_LIST_DIR}/panel_bench.cpp)
    target_link_libraries(panel_bench PRIVATE tazu_panel benchmark::benchmark)
endif()
