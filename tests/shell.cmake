tazu_add_test(NAME shell_logic_test SOURCES shell_logic_test.cpp LIBS tazu_shell_logic)
# Help's tests put a manual beside the test program and look for it there.
tazu_add_test(NAME shell_gui_test SOURCES shell_gui_test.cpp LIBS tazu_shell Qt6::Test GUI
    LOCK manual_beside_the_program)
