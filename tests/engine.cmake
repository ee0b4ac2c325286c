tazu_add_test(NAME engine_options_test SOURCES engine_options_test.cpp LIBS tazu_engine)
tazu_add_test(NAME engine_convert_test SOURCES engine_convert_test.cpp LIBS tazu_engine)

# libFuzzer targets over the engine in real fonts, built with clang++ apart from the main
# build like the list file fuzzer. The suite replays the committed inputs (every fault found
# so far is one of them), so it fails the same way on every machine; with
# TAZU_FUZZ_SECONDS=N each target searches for N seconds from them instead, new inputs going
# to a scratch folder in the build tree. Their checks find new faults within minutes still,
# which a search in every run of the suite would turn into failures by chance.
#   the conversion pipeline with the layout stage: no crash, undefined behaviour or hang;
#   long lines laid out in small pieces: the same text as the whole line.
find_program(TAZU_CLANGXX NAMES clang++ clang++-14)
if(TAZU_CLANGXX AND NOT TAZU_SANITIZE)
    file(GLOB engine_fuzz_sources ${PROJECT_SOURCE_DIR}/engine/*/*.cpp)
    file(GLOB engine_fuzz_headers ${PROJECT_SOURCE_DIR}/engine/*/*.h)
    set(engine_fuzz_include_flags)
    foreach(room IN ITEMS core text fonts layout convert draw restore settings)
        list(APPEND engine_fuzz_include_flags -I${PROJECT_SOURCE_DIR}/engine/${room})
    endforeach()
    foreach(dir IN LISTS HARFBUZZ_INCLUDE_DIRS FREETYPE_INCLUDE_DIRS FONTCONFIG_INCLUDE_DIRS)
        list(APPEND engine_fuzz_include_flags -isystem ${dir})
    endforeach()
    function(tazu_engine_fuzzer name test corpus)
        set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name})
        set(sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp ${engine_fuzz_sources})
        add_custom_command(OUTPUT ${fuzzer}
            # No warnings here: the main build holds the engine to -Werror with its own
            # compiler, and clang's extra warnings must not stop the fuzzer from being built.
            COMMAND ${TAZU_CLANGXX} -std=c++20 -g -O1 -w
                    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                    ${engine_fuzz_include_flags} ${sources}
                    -licui18n -licuuc -licudata -lharfbuzz -lfontconfig -lfreetype
                    -o ${fuzzer}
            DEPENDS ${sources} ${engine_fuzz_headers}
            COMMENT "Building ${name} with clang++"
            VERBATIM)
        add_custom_target(${name}_build ALL DEPENDS ${fuzzer})
        set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
        add_test(NAME ${test}
            COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && if [ -n \"$TAZU_FUZZ_SECONDS\" ]; then exec \"$0\" -max_total_time=\"$TAZU_FUZZ_SECONDS\" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \"$1\" \"$2\"; fi; exec \"$0\" -runs=0 -timeout=10 -rss_limit_mb=2048 \"$2\""
                    ${fuzzer} ${scratch} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${corpus})
        set_tests_properties(${test} PROPERTIES LABELS fuzz TIMEOUT 180
            ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endfunction()
    tazu_engine_fuzzer(convert_fuzz engine_convert_fuzz convert_corpus)
    tazu_engine_fuzzer(long_line_fuzz engine_long_line_fuzz long_line_corpus)
endif()
