tazu_add_test(NAME fonts_test SOURCES fonts_test.cpp LIBS tazu_engine)
