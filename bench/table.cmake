# The table conversion and the final rewrites; bench/compare_fribidi.sh runs it.
add_library(tazu_bench_corpus STATIC ${CMAKE_CURRENT_LIST_DIR}/Corpus.cpp)
target_include_directories(tazu_bench_corpus PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(table_bench ${CMAKE_CURRENT_LIST_DIR}/table_bench.cpp)
target_link_libraries(table_bench PRIVATE tazu_engine tazu_bench_corpus benchmark::benchmark)

add_executable(make_corpus ${CMAKE_CURRENT_LIST_DIR}/make_corpus.cpp)
target_link_libraries(make_corpus PRIVATE tazu_bench_corpus tazu_cli_logic)
