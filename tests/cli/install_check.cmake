# cmake --install of the build into a fresh DESTDIR, and with a prefix of its
# own: vorlix-cli in the program folder, genre.ini in the data folder, the
# manual page in man1 and the shells' completions where each shell looks;
# the installed program runs and finds genre.ini from either install.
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

# check_installed(root label): every file of an install whose prefix is
# root (the build's own under DESTDIR, or one given at install time) is
# where it belongs; sets program, genres and manual for the checks below.
function(check_installed root label)
    # The build's folders, each under PREFIX, moved under root.
    string(LENGTH "${PREFIX}" length)
    foreach(dir IN ITEMS BIN_DIR DATA_DIR MAN_DIR)
        string(SUBSTRING "${${dir}}" ${length} -1 below)
        set(${dir} "${root}${below}")
    endforeach()
    get_filename_component(share "${DATA_DIR}" DIRECTORY)
    set(program "${BIN_DIR}/vorlix-cli" PARENT_SCOPE)
    set(genres "${DATA_DIR}/genre.ini" PARENT_SCOPE)
    set(manual "${MAN_DIR}/vorlix-cli.1" PARENT_SCOPE)
    foreach(file IN ITEMS "${BIN_DIR}/vorlix-cli" "${DATA_DIR}/genre.ini" "${MAN_DIR}/vorlix-cli.1"
                          "${share}/bash-completion/completions/vorlix-cli" "${share}/zsh/site-functions/_vorlix-cli"
                          "${share}/fish/vendor_completions.d/vorlix-cli.fish")
        check("${label}: not installed: ${file}" EXISTS "${file}")
    endforeach()
endfunction()
check_installed("${dest}${PREFIX}" "DESTDIR")

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SOURCE_DIR}/res/genre.ini" "${genres}"
                RESULT_VARIABLE differ)
check("the installed genre.ini is not res/genre.ini" differ EQUAL 0)

file(READ "${manual}" page)
string(FIND "${page}" ".TH VORLIX-CLI 1 \"\" \"vorlix ${VERSION}\"" title)
string(FIND "${page}" "${DATA_DIR}/genre.ini" folder)
string(FIND "${page}" "share/vorlix/genre.ini" beside)
string(FIND "${page}" "@" unfilled)
check("the manual page lacks its title, version, data folder or the place beside the program, or has a placeholder left"
      title GREATER_EQUAL 0 AND folder GREATER_EQUAL 0 AND beside GREATER_EQUAL 0 AND unfilled EQUAL -1)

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
check_installed("${dest}/prefix" "--prefix")
check_genre_found("${program}" "--prefix")
file(REMOVE_RECURSE "${dest}")
