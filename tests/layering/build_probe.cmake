# Builds one layering probe (TARGET in BUILD_DIR). EXPECT=build: it must
# build. EXPECT=fail: it must fail, and for the reason tested, HEADER not
# being found, not for another.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "build")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${TARGET} should build:\n${output}")
    endif()
    return()
endif()
if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, though it includes ${HEADER}")
endif()
string(REGEX MATCH "${HEADER}['\"]?:? (No such file|file not found)" missing "${output}")
if(NOT missing)
    message(FATAL_ERROR "${TARGET} failed, but not because ${HEADER} is out of reach:\n${output}")
endif()
