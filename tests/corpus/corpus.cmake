# The corpus is made once per ctest run: a setup test makes it into a folder of
# the build tree, every test of tests_corpus requires that fixture and is told
# the folder (VORLIX_CORPUS_DIR), and a cleanup test removes the folder when
# the run ends. Run on its own, tests_corpus makes a corpus of its own in a
# temporary folder. The tests' names are known only once the program is built
# and listed, so the properties are set by a file that ctest reads after the
# discovered tests.
if(NOT TARGET tests_corpus)
    return()
endif()

set(VORLIX_CORPUS_RUN_DIR ${CMAKE_CURRENT_BINARY_DIR}/corpus-of-this-run)

add_test(NAME corpus_make COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-corpus.sh ${VORLIX_CORPUS_RUN_DIR})
# 77: a tool is missing; the corpus tests then skip themselves.
set_tests_properties(corpus_make PROPERTIES FIXTURES_SETUP vorlix_corpus SKIP_RETURN_CODE 77)
add_test(NAME corpus_remove COMMAND ${CMAKE_COMMAND} -E rm -rf ${VORLIX_CORPUS_RUN_DIR})
set_tests_properties(corpus_remove PROPERTIES FIXTURES_CLEANUP vorlix_corpus)

set(VORLIX_CORPUS_PROPERTIES ${CMAKE_CURRENT_BINARY_DIR}/tests_corpus_fixture.cmake)
file(WRITE ${VORLIX_CORPUS_PROPERTIES}
    "if(tests_corpus_TESTS)\n"
    "    set_tests_properties(\${tests_corpus_TESTS} PROPERTIES FIXTURES_REQUIRED vorlix_corpus\n"
    "        ENVIRONMENT_MODIFICATION \"VORLIX_CORPUS_DIR=set:${VORLIX_CORPUS_RUN_DIR}\")\n"
    "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${VORLIX_CORPUS_PROPERTIES})
