tazu_add_test(NAME panel_restore_test SOURCES panel_restore_test.cpp LIBS tazu_panel_logic)
tazu_add_test(NAME panel_restore_gui_test SOURCES panel_restore_gui_test.cpp RightToLeftGuiMain.cpp LIBS tazu_panel Qt6::Test GUI)
