# Fails when a source or header of the project includes a path with "..":
# such an include is found beside the including file and passes by the
# layers' include views.
file(GLOB_RECURSE files ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(found "")
foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    if(relative MATCHES "^build")   # build folders and what they hold
        continue()
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS lines)
        string(APPEND found "${relative}: ${line}\n")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "includes that climb out of their folder:\n${found}")
endif()
