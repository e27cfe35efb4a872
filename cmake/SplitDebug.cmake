# cmake -DPROGRAM=FILE -DSTAGE=DIR -DOBJCOPY=... -DREADELF=... -P SplitDebug.cmake
# Splits a freshly linked program, which keeps its debug information in the build tree, into
# what the packages install: DIR/stripped/NAME, stripped as Debian strips a program and linked
# to its debug file by name and checksum (.gnu_debuglink), and the debug file itself at
# DIR/debug/.build-id/XX/YYYY.debug, where debuggers and addr2line look for the build ID
# XXYYYY. The debug file of the program's previous build is removed.
get_filename_component(name "${PROGRAM}" NAME)
execute_process(COMMAND "${READELF}" -n "${PROGRAM}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build ID")
endif()
set(debug "${STAGE}/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
set(record "${STAGE}/debug/${name}.debug-file")
if(EXISTS "${record}")
  file(READ "${record}" previous)
  file(REMOVE "${previous}")
endif()
# Directories left empty would go into the package too.
file(GLOB id_dirs LIST_DIRECTORIES true "${STAGE}/debug/.build-id/*")
foreach(id_dir IN LISTS id_dirs)
  file(GLOB left "${id_dir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${id_dir}")
  endif()
endforeach()
get_filename_component(debug_dir "${debug}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}" "${STAGE}/stripped")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug --compress-debug-sections "${PROGRAM}" "${debug}"
                COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${record}" "${debug}")
set(stripped "${STAGE}/stripped/${name}")
execute_process(COMMAND "${OBJCOPY}" --strip-all --remove-section=.comment --remove-section=.note
                        "${PROGRAM}" "${stripped}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${debug}" "${stripped}"
                COMMAND_ERROR_IS_FATAL ANY)
