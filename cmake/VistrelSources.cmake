# Source lists are collected per folder, so that adding a file to a subsystem
# needs no edit of a shared list. CONFIGURE_DEPENDS re-runs the glob on build.
function(vistrel_collect out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
