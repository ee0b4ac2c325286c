tazu_add_test(NAME engine_options_test SOURCES engine_options_test.cpp LIBS tazu_engine)
tazu_add_test(NAME engine_convert_test SOURCES engine_convert_test.cpp LIBS tazu_engine)

# The conversion pipeline with the layout stage in real fonts under libFuzzer, built with
# clang++ apart from the main build like the list file fuzzer, and run for a bounded time
# from the committed seeds; new inputs go to a scratch folder in the build tree.
find_program(TAZU_CLANGXX NAMES clang++ clang++-14)
if(TAZU_CLANGXX AND NOT TAZU_SANITIZE)
    file(GLOB convert_fuzz_engine ${PROJECT_SOURCE_DIR}/engine/*.cpp)
    file(GLOB convert_fuzz_headers ${PROJECT_SOURCE_DIR}/engine/*.h)
    set(convert_fuzz_sources
        ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/convert_fuzz.cpp
        ${PROJECT_SOURCE_DIR}/panel/SettingsWord.cpp
        ${convert_fuzz_engine})
    set(convert_fuzzer ${CMAKE_CURRENT_BINARY_DIR}/convert_fuzzer)
    set(convert_fuzz_include_flags)
    foreach(dir IN LISTS HARFBUZZ_INCLUDE_DIRS FREETYPE_INCLUDE_DIRS FONTCONFIG_INCLUDE_DIRS)
        list(APPEND convert_fuzz_include_flags -isystem ${dir})
    endforeach()
    add_custom_command(OUTPUT ${convert_fuzzer}
        # No warnings here: the main build holds the engine to -Werror with its own compiler,
        # and clang's extra warnings must not stop the fuzzer from being built.
        COMMAND ${TAZU_CLANGXX} -std=c++20 -g -O1 -w
                -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                -I${PROJECT_SOURCE_DIR}/engine -I${PROJECT_SOURCE_DIR}/panel
                ${convert_fuzz_include_flags} ${convert_fuzz_sources}
                -licui18n -licuuc -licudata -lharfbuzz -lfontconfig -lfreetype
                -o ${convert_fuzzer}
        DEPENDS ${convert_fuzz_sources} ${convert_fuzz_headers}
                ${PROJECT_SOURCE_DIR}/panel/SettingsWord.h
        COMMENT "Building the conversion fuzzer with clang++"
        VERBATIM)
    add_custom_target(convert_fuzzer_build ALL DEPENDS ${convert_fuzzer})
    set(convert_fuzz_scratch ${CMAKE_CURRENT_BINARY_DIR}/convert_fuzz_corpus)
    add_test(NAME engine_convert_fuzz
        COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && exec \"$0\" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \"$1\" \"$2\""
                ${convert_fuzzer} ${convert_fuzz_scratch} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/convert_corpus)
    set_tests_properties(engine_convert_fuzz PROPERTIES LABELS fuzz TIMEOUT 180
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
