tazu_add_test(NAME panel_controls_test SOURCES panel_controls_test.cpp LIBS tazu_panel_logic)
tazu_add_test(NAME panel_widgets_test SOURCES panel_widgets_test.cpp RightToLeftGuiMain.cpp LIBS tazu_panel Qt6::Test GUI)
