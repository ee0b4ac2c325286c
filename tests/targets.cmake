# Real programs draw the converter's output: Blender, ImageMagick's label: and ezdxf with
# matplotlib, each compared with the line laid out properly. The pictures of a run stay in
# build/targets for a person to look at. Not under the sanitizers: it runs the programs.
if(NOT TAZU_SANITIZE)
    add_executable(reference_line ${CMAKE_CURRENT_SOURCE_DIR}/targets/reference_line.cpp)
    target_link_libraries(reference_line PRIVATE ICU::uc PkgConfig::HARFBUZZ PkgConfig::FREETYPE)
    add_test(NAME targets.real_programs
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/targets/suite.py
                     --convert $<TARGET_FILE:tazu-convert>
                     --reference $<TARGET_FILE:reference_line>
                     --out ${CMAKE_BINARY_DIR}/targets)
    set_tests_properties(targets.real_programs PROPERTIES LABELS targets TIMEOUT 540)
endif()
