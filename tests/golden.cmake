# The golden traces of tests/golden/traces.txt; TAZU_GOLDEN_UPDATE=1 rewrites the file.
tazu_add_test(NAME golden_trace_test SOURCES golden_trace_test.cpp LIBS tazu_cli_logic)
target_compile_definitions(golden_trace_test PRIVATE
    TAZU_GOLDEN_FILE="${CMAKE_CURRENT_SOURCE_DIR}/golden/traces.txt")
