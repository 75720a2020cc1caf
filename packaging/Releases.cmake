# Reads packaging/releases.txt, the one list of releases that both the
# software centre's metadata and the Debian changelog are written from, and
# stops the configure when its newest release is not the version being built:
# a package must never ship a changelog that ends one release early.
#
# Sets in the including scope:
#   VISTREL_RELEASES                the versions, newest first
#   VISTREL_RELEASE_<version>_DATE  its date, YYYY-MM-DD
#   VISTREL_RELEASE_<version>_CHANGES
#                                   its changes, one list element each; a change
#                                   written over several lines keeps them apart
#                                   with "\n", so each output can wrap it its way

set(VISTREL_RELEASES_FILE ${CMAKE_CURRENT_LIST_DIR}/releases.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VISTREL_RELEASES_FILE})

# The longest line releases.txt may hold: its changes land in the Debian
# changelog two columns further right, which must stay within 80.
set(_vistrel_releases_max_columns 76)

function(_vistrel_releases_fail line_number message)
  message(FATAL_ERROR "${VISTREL_RELEASES_FILE}:${line_number}: ${message}")
endfunction()

function(_vistrel_check_release_date line_number date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    _vistrel_releases_fail(${line_number} "\"${date}\" is not a date (YYYY-MM-DD)")
  endif()
  # A leading "1" keeps math() from reading "08" as anything but eight.
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    _vistrel_releases_fail(${line_number} "\"${date}\" is not a date (YYYY-MM-DD)")
  endif()
endfunction()

function(_vistrel_read_releases)
  file(READ ${VISTREL_RELEASES_FILE} text)
  # CMake lists split on ';' and group on brackets; neither may reach them.
  if(text MATCHES "[;]" OR text MATCHES "\\[" OR text MATCHES "\\]")
    message(FATAL_ERROR "${VISTREL_RELEASES_FILE}: write the releases without ';', '[' or ']'")
  endif()
  string(REPLACE "\n" ";" lines "${text}")

  set(versions "")
  set(version "")
  set(changes "")
  set(change "")
  set(line_number 0)
  # A blank line after the last one flushes the last change and release.
  foreach(line IN LISTS lines ITEMS "")
    math(EXPR line_number "${line_number} + 1")
    string(LENGTH "${line}" columns)
    if(columns GREATER _vistrel_releases_max_columns)
      _vistrel_releases_fail(${line_number} "longer than ${_vistrel_releases_max_columns} columns")
    endif()
    if(line MATCHES "^  +([^ ].*)$")
      if(change STREQUAL "")
        _vistrel_releases_fail(${line_number} "an indented line continues a change, but no change began")
      endif()
      string(STRIP "${CMAKE_MATCH_1}" more)
      string(APPEND change "\n${more}")
      continue()
    endif()
    if(NOT change STREQUAL "")
      list(APPEND changes "${change}")
      set(change "")
    endif()
    if(line MATCHES "^- +([^ ].*)$")
      if(version STREQUAL "")
        _vistrel_releases_fail(${line_number} "a change comes before any \"VERSION YYYY-MM-DD\" line")
      endif()
      string(STRIP "${CMAKE_MATCH_1}" change)
      continue()
    endif()
    if(line MATCHES "^#" OR line MATCHES "^[ \t]*$")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+(\\.[0-9]+)*) +([^ ]+)$")
      _vistrel_releases_fail(${line_number} "expected \"VERSION YYYY-MM-DD\", \"- change\" or an indented line")
    endif()
    set(next_version ${CMAKE_MATCH_1})
    set(next_date ${CMAKE_MATCH_3})
    _vistrel_check_release_date(${line_number} "${next_date}")
    if(NOT version STREQUAL "")
      if(changes STREQUAL "")
        _vistrel_releases_fail(${line_number} "release ${version} lists no changes")
      endif()
      if(NOT next_version VERSION_LESS version)
        _vistrel_releases_fail(${line_number}
          "release ${next_version} follows ${version}: list each version once, newest first")
      endif()
      set(VISTREL_RELEASE_${version}_CHANGES "${changes}" PARENT_SCOPE)
    endif()
    set(version ${next_version})
    list(APPEND versions ${version})
    set(VISTREL_RELEASE_${version}_DATE ${next_date} PARENT_SCOPE)
    set(changes "")
  endforeach()
  if(version STREQUAL "")
    message(FATAL_ERROR "${VISTREL_RELEASES_FILE}: no release found")
  endif()
  if(changes STREQUAL "")
    message(FATAL_ERROR "${VISTREL_RELEASES_FILE}: release ${version} lists no changes")
  endif()
  set(VISTREL_RELEASE_${version}_CHANGES "${changes}" PARENT_SCOPE)
  set(VISTREL_RELEASES "${versions}" PARENT_SCOPE)
endfunction()

_vistrel_read_releases()
list(GET VISTREL_RELEASES 0 _vistrel_newest_release)
if(NOT _vistrel_newest_release STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${VISTREL_RELEASES_FILE}: the newest release is ${_vistrel_newest_release}, but the project "
    "builds version ${PROJECT_VERSION}. Add a release ${PROJECT_VERSION} at the top of releases.txt with its date "
    "and changes, so the package's changelog and metadata name the version they ship.")
endif()
