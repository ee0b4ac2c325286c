# Run by CPack on the staged files before it packs them: the programs lose the .comment
# and .note sections that the plain strip of CPACK_STRIP_FILES leaves, as dh_strip does.
file(GLOB programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
    file(READ ${program} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(
            COMMAND ${CPACK_TAZU_STRIP} --remove-section=.comment --remove-section=.note
                    ${program}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
