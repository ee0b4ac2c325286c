tazu_add_test(NAME engine_options_test SOURCES engine_options_test.cpp LIBS tazu_engine)
tazu_add_test(NAME engine_convert_test SOURCES engine_convert_test.cpp LIBS tazu_engine)
