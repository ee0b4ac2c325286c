# The layout conversion joins the layout benchmark's binary, so both run side by side.
target_sources(layout_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout_conversion_bench.cpp)

# Turns the benchmark corpus into a text file for the whole-process comparison
# (bench/convert_vs_hbshape.sh).
add_executable(corpus_text ${CMAKE_CURRENT_LIST_DIR}/corpus_text.cpp)
target_link_libraries(corpus_text PRIVATE tazu_engine)
