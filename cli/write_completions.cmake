# Writes the shells' completion scripts from the program's own command
# definitions: cmake -DPROGRAM=<vorlix-cli> -DFOLDER=<folder> -P write_completions.cmake
file(MAKE_DIRECTORY "${FOLDER}")
foreach(pair IN ITEMS "bash=vorlix-cli" "zsh=_vorlix-cli" "fish=vorlix-cli.fish")
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 shell)
    list(GET parts 1 name)
    execute_process(COMMAND "${PROGRAM}" --completion ${shell} OUTPUT_FILE "${FOLDER}/${name}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "vorlix-cli --completion ${shell} failed: ${status}")
    endif()
endforeach()
