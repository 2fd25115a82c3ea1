# Fails when a source or header of the project includes a path with "..":
# such an include is found beside the including file and passes by the
# layers' include views.
# The code folders only: a build folder (a Wine prefix among them) holds
# hundreds of thousands of files that are not the project's.
set(files "")
foreach(folder base text format job stream id3 lyrics3 frames app platform cli res tests fuzz bench)
    file(GLOB_RECURSE found_here ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND files ${found_here})
endforeach()
set(found "")
foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS lines)
        string(APPEND found "${relative}: ${line}\n")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "includes that climb out of their folder:\n${found}")
endif()
