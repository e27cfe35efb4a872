# cmake -DPROGRAM=FILE -DSTAGE=DIR -DOBJCOPY=... -DREADELF=... -P SplitDebug.cmake
# Splits a freshly linked program, which keeps its debug information in the build tree, into
# what the packages install: DIR/stripped/NAME, stripped as Debian strips a program and linked
# to its debug file by name and checksum (.gnu_debuglink), and the debug file itself at
# DIR/debug/NAME/.build-id/XX/YYYY.debug, where debuggers and addr2line look for the build ID
# XXYYYY. Each program has a directory of its own, emptied first, so that programs linked at
# once do not meet and the debug file of an earlier build is gone.
get_filename_component(name "${PROGRAM}" NAME)
execute_process(COMMAND "${READELF}" -n "${PROGRAM}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build ID")
endif()
set(debug_root "${STAGE}/debug/${name}")
set(debug "${debug_root}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
file(REMOVE_RECURSE "${debug_root}")
get_filename_component(debug_dir "${debug}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}" "${STAGE}/stripped")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug --compress-debug-sections "${PROGRAM}" "${debug}"
                COMMAND_ERROR_IS_FATAL ANY)
set(stripped "${STAGE}/stripped/${name}")
execute_process(COMMAND "${OBJCOPY}" --strip-all --remove-section=.comment --remove-section=.note
                        "${PROGRAM}" "${stripped}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${debug}" "${stripped}"
                COMMAND_ERROR_IS_FATAL ANY)
