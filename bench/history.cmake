add_executable(history_bench history_bench.cpp)
target_link_libraries(history_bench PRIVATE tazu_history_logic benchmark::benchmark)

if(TAZU_WITH_GUI)
    add_executable(history_selection_bench history_selection_bench.cpp)
    target_link_libraries(history_selection_bench PRIVATE tazu_history benchmark::benchmark)
endif()
