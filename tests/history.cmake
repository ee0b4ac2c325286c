tazu_add_test(NAME history_listfile_test SOURCES history_listfile_test.cpp LIBS tazu_history_logic)
tazu_add_test(NAME history_model_test SOURCES history_model_test.cpp LIBS tazu_history_logic)

# The list file parser and the redo of what it read under libFuzzer, built with clang++ apart from the main build and run
# for a bounded time from the committed seed corpus. New inputs go to a scratch folder in
# the build tree, never into the seeds. A fixed seed and number of runs, so every
# run walks the same inputs.
find_program(TAZU_CLANGXX NAMES clang++ clang++-14)
if(TAZU_CLANGXX AND NOT TAZU_SANITIZE)
    set(fuzz_sources
        ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/list_file_fuzz.cpp
        ${PROJECT_SOURCE_DIR}/history/ListFileFormat.cpp
        ${PROJECT_SOURCE_DIR}/history/HistoryRules.cpp
        ${PROJECT_SOURCE_DIR}/history/HistoryList.cpp
        ${PROJECT_SOURCE_DIR}/engine/settings/SettingsWord.cpp
        ${PROJECT_SOURCE_DIR}/engine/settings/OptionTable.cpp
        ${PROJECT_SOURCE_DIR}/engine/core/ConversionOptions.cpp)
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/list_file_fuzzer)
    add_custom_command(OUTPUT ${fuzzer}
        COMMAND ${TAZU_CLANGXX} -std=c++20 -g -O1 -Wall -Wextra -Werror
                -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                -I${PROJECT_SOURCE_DIR}/history
                -I${PROJECT_SOURCE_DIR}/engine/core -I${PROJECT_SOURCE_DIR}/engine/settings
                ${fuzz_sources} -licuuc -licudata -o ${fuzzer}
        DEPENDS ${fuzz_sources} ${PROJECT_SOURCE_DIR}/history/ListFileFormat.h
                ${PROJECT_SOURCE_DIR}/history/HistoryRules.h
                ${PROJECT_SOURCE_DIR}/engine/core/ConversionOptions.h
                ${PROJECT_SOURCE_DIR}/engine/settings/OptionTable.h
                ${PROJECT_SOURCE_DIR}/engine/settings/SettingsWord.h
        COMMENT "Building the list file fuzzer with clang++"
        VERBATIM)
    add_custom_target(history_fuzzer ALL DEPENDS ${fuzzer})
    set(fuzz_scratch ${CMAKE_CURRENT_BINARY_DIR}/list_file_fuzz_corpus)
    add_test(NAME history_list_file_fuzz
        COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && exec \"$0\" -seed=1 -runs=12000 -max_total_time=60 -timeout=5 -rss_limit_mb=1024 -max_len=8192 -print_final_stats=1 \"$1\" \"$2\""
                ${fuzzer} ${fuzz_scratch} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/list_file_corpus)
    set_tests_properties(history_list_file_fuzz PROPERTIES LABELS fuzz TIMEOUT 120)
endif()
tazu_add_test(NAME history_gui_test SOURCES history_gui_test.cpp LIBS tazu_history tazu_shell Qt6::Test GUI)
tazu_add_test(NAME history_cli_test SOURCES history_cli_test.cpp LIBS tazu_cli_logic)
