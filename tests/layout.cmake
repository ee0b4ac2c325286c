tazu_add_test(NAME engine_layout_test SOURCES engine_layout_test.cpp LIBS tazu_engine)
