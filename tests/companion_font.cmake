tazu_add_test(NAME companion_font_test SOURCES companion_font_test.cpp
              LIBS tazu_engine tazu_panel_logic)

# tazu-convert --make-font end to end, labelled "logic" so the sanitizer build runs them too.
foreach(case IN ITEMS output install refused)
    add_test(NAME cli_make_font.${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_make_font.sh
                     $<TARGET_FILE:tazu-convert> ${case})
    set_tests_properties(cli_make_font.${case} PROPERTIES LABELS logic TIMEOUT 180)
endforeach()

tazu_add_test(NAME companion_font_gui_test SOURCES companion_font_gui_test.cpp
              LIBS tazu_shell Qt6::Test GUI)
