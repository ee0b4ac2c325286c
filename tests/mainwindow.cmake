tazu_add_test(NAME mainwindow_rules_test SOURCES mainwindow_rules_test.cpp LIBS tazu_shell_logic)
tazu_add_test(NAME mainwindow_test SOURCES mainwindow_test.cpp LIBS tazu_shell Qt6::Test GUI)
