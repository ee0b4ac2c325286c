tazu_add_test(NAME line_drawing_test SOURCES line_drawing_test.cpp LIBS tazu_engine)
tazu_add_test(NAME target_preview_test SOURCES target_preview_test.cpp LIBS tazu_engine)
