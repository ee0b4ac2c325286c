add_executable(layout_bench ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp)
target_include_directories(layout_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(layout_bench PRIVATE tazu_engine benchmark::benchmark)
