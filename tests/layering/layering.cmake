# The layering as a build fact: for each layer, a source placed as if in its
# folder, compiled with that layer's own include path, builds when it
# includes what the layer links, and fails to build when it includes a
# header of a layer above. Included from tests/CMakeLists.txt.

# Probe sources are written into <build>/layering/<folder>/, a folder that,
# like the layer's own, holds no app/ or platform/ beside it.
function(vorlix_layer_probe layer folder name expect)
    string(REPLACE "/" "_" key "${folder}")
    set(probe vorlix_probe_${key}_${name})
    set(source ${CMAKE_BINARY_DIR}/layering/${folder}/${name}.cpp)
    set(text "// ${expect}: ${folder}/ including ${ARGN}\n")
    foreach(header IN LISTS ARGN)
        string(APPEND text "#include \"${header}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${source} CONTENT "${text}")
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
    # The include path the layer's own sources are compiled with, its links' views included.
    target_include_directories(${probe} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
    list(GET ARGN -1 header)
    add_test(NAME Layering.${key}_${name}
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DTARGET=${probe} -DEXPECT=${expect}
                     -DHEADER=${header} -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/build_probe.cmake)
    # One build at a time in the build folder.
    set_tests_properties(Layering.${key}_${name} PROPERTIES RESOURCE_LOCK vorlix_build_dir)
endfunction()

# layer, folder, a header of its own and one of a layer it links (nothing for base).
set(VORLIX_LAYERS
    "vorlix_base|base|base/byte_stream.h|"
    "vorlix_text|text|text/cp932_text.h|base/code_page.h"
    "vorlix_format|format|format/tag_layout.h|base/native_file.h"
    "vorlix_stream|stream|stream/split.h|base/byte_stream.h"
    "vorlix_id3|id3|id3/id3v1_tag.h|base/native_file.h"
    "vorlix_lyrics3|lyrics3|lyrics3/lyrics_file.h|id3/id3v1_tag.h"
    "vorlix_frames|frames|frames/frame_scanner.h|base/native_file.h"
    "vorlix_job|job|job/input_list.h|base/path_buffer.h"
    "vorlix-cli|cli|cli/output.h|text/cp932_text.h")
foreach(entry IN LISTS VORLIX_LAYERS)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 layer)
    list(GET entry 1 folder)
    list(GET entry 2 own)
    list(GET entry 3 below)
    vorlix_layer_probe(${layer} ${folder} includes_own_and_lower build ${own} ${below})
    # A header of the dialogs, and one of the window-system interface.
    vorlix_layer_probe(${layer} ${folder} includes_app fail ${own} app/session.h)
    vorlix_layer_probe(${layer} ${folder} includes_platform fail ${own} platform/dialog_platform.h)
endforeach()

# The window-system layers: the interface and the scripted backend see no
# dialog, and the dialogs see the interface but no backend (only the entry
# point, program/, joins the two; the Win32 backend is built, with its own
# view, in the Windows build alone, where that view keeps the dialogs out).
vorlix_layer_probe(vorlix_platform platform includes_app fail platform/dialog_platform.h app/session.h)
vorlix_layer_probe(vorlix_scripted platform/scripted includes_app fail platform/scripted/scripted_platform.h
                   app/session.h)
vorlix_layer_probe(vorlix_app app includes_backend fail app/session.h platform/win32/win32_platform.h)

# No source includes a folder above its own, the ones no host build compiles included.
add_test(NAME Layering.NoIncludeRunsToAHigherLayer
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/no_upward.cmake)

# No #include climbs out of its folder with "..": that would pass by the views.
add_test(NAME Layering.NoIncludeClimbsOutOfItsFolder
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/no_climbing.cmake)
