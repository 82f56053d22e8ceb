# The time a build of the Windows program writes into its header: the last
# commit's, so two builds of one commit give the same bytes wherever they are
# made. SOURCE_DATE_EPOCH, when the environment gives it, is taken as it is
# (packagers set it); without it and without git, a fixed time.
#
#   cmake -DSOURCE_DIR=DIR -DEPOCH_FILE=FILE -P source-date.cmake
#       writes the time into FILE, only when it changed (the link depends on it);
#   cmake -DEPOCH_FILE=FILE -P source-date.cmake -- COMMAND...
#       runs COMMAND (the link) with SOURCE_DATE_EPOCH set to the time in FILE.
set(fixed_time 1767225600)  # 2026-01-01 00:00:00 UTC

set(command)
set(after_separator NO)
foreach(i RANGE 1 ${CMAKE_ARGC})
  if(i EQUAL CMAKE_ARGC)
    break()
  endif()
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator YES)
  endif()
endforeach()

if(command)
  file(READ "${EPOCH_FILE}" epoch)
  string(STRIP "${epoch}" epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  execute_process(COMMAND ${command} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the link failed (${result})")
  endif()
  return()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  # Only the sources' own repository counts: a copy unpacked inside another
  # one must not take that one's time.
  set(epoch ${fixed_time})
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0)
    file(REAL_PATH "${SOURCE_DIR}" source)
    file(REAL_PATH "${top}" top)
    if(top STREQUAL source)
      execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                      OUTPUT_VARIABLE last OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
      if(result EQUAL 0 AND last MATCHES "^[0-9]+$")
        set(epoch ${last})
      endif()
    endif()
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is no number of seconds: ${epoch}")
endif()
set(old "")
if(EXISTS "${EPOCH_FILE}")
  file(READ "${EPOCH_FILE}" old)
endif()
if(NOT old STREQUAL "${epoch}\n")
  file(WRITE "${EPOCH_FILE}" "${epoch}\n")
endif()
