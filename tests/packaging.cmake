# The Debian package: built once by CPack from this tree's install rules, then read back
# with Debian's own tools (dpkg-deb, dpkg -S, readelf, lintian, bash-completion).
if(TAZU_WITH_GUI AND NOT TAZU_SANITIZE)
    set(tazu_package_dir ${CMAKE_BINARY_DIR}/package-test)
    add_test(NAME package.build
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh ${CMAKE_BINARY_DIR}
                     ${CMAKE_CURRENT_SOURCE_DIR}/data/package ${tazu_package_dir} build)
    set_tests_properties(package.build PROPERTIES
        LABELS package FIXTURES_SETUP tazu_package TIMEOUT 300)
    foreach(case IN ITEMS files control lintian manpage completion)
        add_test(NAME package.${case}
                 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh ${CMAKE_BINARY_DIR}
                         ${CMAKE_CURRENT_SOURCE_DIR}/data/package ${tazu_package_dir} ${case})
        set_tests_properties(package.${case} PROPERTIES
            LABELS package FIXTURES_REQUIRED tazu_package TIMEOUT 180)
    endforeach()
endif()
