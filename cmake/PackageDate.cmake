# Read by cpack before it makes the packages: the time stamps inside them are those of the last
# commit (or, outside a git checkout, of the source's CMakeLists.txt), so that two packages of
# one commit are the same bytes. A SOURCE_DATE_EPOCH set by the caller is kept.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_LUMA_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT commit_time MATCHES "^[0-9]+$")
    file(TIMESTAMP "${CPACK_LUMA_SOURCE_DIR}/CMakeLists.txt" commit_time "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
endif()
