tazu_add_test(NAME line_drawing_test SOURCES line_drawing_test.cpp LIBS tazu_engine)
tazu_add_test(NAME target_preview_test SOURCES target_preview_test.cpp LIBS tazu_engine)
tazu_add_test(NAME font_fitness_cache_test SOURCES font_fitness_cache_test.cpp LIBS tazu_engine)
tazu_add_test(NAME target_preview_area_test SOURCES target_preview_area_test.cpp RightToLeftGuiMain.cpp
              LIBS tazu_panel Qt6::Test GUI)
tazu_add_test(NAME target_preview_model_test SOURCES target_preview_model_test.cpp LIBS tazu_panel_logic)
