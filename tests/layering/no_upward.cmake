# Fails when a source or header includes a folder of a layer above its own:
# everything below the dialogs (the Win32 backend too, which no host build
# compiles, and the resources' reader that the scripted backend links)
# includes neither app/ nor the programs' folders; the dialogs
# include no backend and no program; the command line no dialog or backend.
# Each rule: a folder, then the folders it must not include, "," between them.
set(rules
    "base|app/,program/,cli/,platform/"
    "text|app/,program/,cli/,platform/"
    "format|app/,program/,cli/,platform/"
    "job|app/,program/,cli/,platform/"
    "stream|app/,program/,cli/,platform/"
    "id3|app/,program/,cli/,platform/"
    "lyrics3|app/,program/,cli/,platform/"
    "frames|app/,program/,cli/,platform/"
    "res|app/,program/,cli/,platform/"
    "platform|app/,program/,cli/"
    "app|program/,cli/,platform/win32/,platform/scripted/"
    "cli|app/,program/,platform/")
set(found "")
foreach(rule IN LISTS rules)
    string(REGEX REPLACE "\\|.*" "" folder "${rule}")
    string(REGEX REPLACE ".*\\|" "" above "${rule}")
    string(REPLACE "," "|" above "${above}")
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${above})")
        file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
        foreach(line IN LISTS lines)
            string(APPEND found "${relative}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "includes of a higher layer:\n${found}")
endif()
