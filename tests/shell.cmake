tazu_add_test(NAME shell_logic_test SOURCES shell_logic_test.cpp LIBS tazu_shell_logic)
