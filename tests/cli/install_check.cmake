# cmake --install of the build into a fresh DESTDIR: vorlix-cli in the
# program folder, genre.ini in the data folder, the manual page in man1 and
# the shells' completions where each shell looks,
# and the installed program runs and names the places it looks for genre.ini.
string(RANDOM LENGTH 12 tag)
set(dest "${BUILD_DIR}/install-check-${tag}")

# check(message condition...): the condition as if() takes it.
function(check message)
    if(NOT (${ARGN}))
        file(REMOVE_RECURSE "${dest}")
        message(FATAL_ERROR "${message}")
    endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("cmake --install failed: ${out}${err}" status EQUAL 0)

set(program "${dest}${BIN_DIR}/vorlix-cli")
set(genres "${dest}${DATA_DIR}/genre.ini")
set(manual "${dest}${MAN_DIR}/vorlix-cli.1")
get_filename_component(share "${DATA_DIR}" DIRECTORY)
set(completions "${dest}${share}/bash-completion/completions/vorlix-cli" "${dest}${share}/zsh/site-functions/_vorlix-cli"
                "${dest}${share}/fish/vendor_completions.d/vorlix-cli.fish")
foreach(file IN ITEMS "${program}" "${genres}" "${manual}" ${completions})
    check("not installed: ${file}" EXISTS "${file}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SOURCE_DIR}/res/genre.ini" "${genres}"
                RESULT_VARIABLE differ)
check("the installed genre.ini is not res/genre.ini" differ EQUAL 0)

file(READ "${manual}" page)
string(FIND "${page}" ".TH VORLIX-CLI 1 \"\" \"vorlix ${VERSION}\"" title)
string(FIND "${page}" "${DATA_DIR}/genre.ini" folder)
string(FIND "${page}" "@" unfilled)
check("the manual page lacks its title, version or data folder, or has a placeholder left"
      title GREATER_EQUAL 0 AND folder GREATER_EQUAL 0 AND unfilled EQUAL -1)

execute_process(COMMAND "${program}" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
string(FIND "${version}" "${VERSION}" found)
check("the installed program does not run: ${status} ${version}" status EQUAL 0 AND found GREATER_EQUAL 0)

# Under DESTDIR the data folder compiled in holds no genre.ini (unless the
# machine has one installed), but the one beside the program's bin folder
# does: a tag by genre name works there, and so it does after an install
# with a prefix of its own.
function(check_genre_found program label)
    file(WRITE "${dest}/song.mp3" "no audio")
    execute_process(COMMAND "${program}" tag --genre Rock "${dest}/song.mp3" RESULT_VARIABLE status ERROR_VARIABLE err)
    file(SIZE "${dest}/song.mp3" size)
    check("${label}: the installed program does not find its genre.ini: ${status} ${err}" status EQUAL 0 AND size EQUAL 136)
endfunction()
check_genre_found("${program}" "DESTDIR")

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${dest}/prefix
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("cmake --install --prefix failed: ${out}${err}" status EQUAL 0)
check_genre_found("${dest}/prefix/bin/vorlix-cli" "--prefix")
file(REMOVE_RECURSE "${dest}")
