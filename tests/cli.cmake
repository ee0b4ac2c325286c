tazu_add_test(NAME cli_logic_test SOURCES cli_logic_test.cpp LIBS tazu_cli_logic)

# End-to-end runs of the converter, labelled "logic" so the sanitizer build runs them too.
foreach(case IN ITEMS stdin file-crlf files-and-stdin utf16-out preset-escapes
                      preset-by-name-then-flag settings-word empty-input invalid-utf8
                      unreadable-file unknown-preset unknown-option layout-table layout-font
                      layout-default-font unknown-font size-out-of-range list-fonts trace
                      check list-to-full endless-input redo-huge-widths preview match
                      preview-unwritable restore-escapes restore-table restore-round-trip
                      redo-table line-end preview-failed-write preview-scale preview-model
                      preview-many-lines)
    add_test(NAME cli_run.${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_run.sh $<TARGET_FILE:tazu-convert>
                     ${CMAKE_CURRENT_SOURCE_DIR}/data/cli ${case})
    set_tests_properties(cli_run.${case} PROPERTIES LABELS logic)
endforeach()

# Memory limits by ulimit -v, which the sanitizers' shadow memory cannot run under.
if(NOT TAZU_SANITIZE)
    add_test(NAME cli_run.out-of-memory
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_run.sh $<TARGET_FILE:tazu-convert>
                     ${CMAKE_CURRENT_SOURCE_DIR}/data/cli out-of-memory)
endif()

# Every example of the README, the manual pages and the manual that shows its output, run.
add_test(NAME doc_examples
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/doc_examples.py $<TARGET_FILE:tazu-convert>
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(doc_examples PROPERTIES LABELS logic)
