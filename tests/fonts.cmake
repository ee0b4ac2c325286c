tazu_add_test(NAME fonts_test SOURCES fonts_test.cpp LIBS tazu_engine)
tazu_add_test(NAME text_preparation_test SOURCES text_preparation_test.cpp LIBS tazu_engine)
tazu_add_test(NAME glyph_back_mapping_test SOURCES glyph_back_mapping_test.cpp LIBS tazu_engine)
