# Run by CPack on its staging folder before it makes the packages: strips each program as Debian's dh_strip
# does, the symbols and also the .comment and .note sections (which name the compiler and nothing a
# program needs at run time). The programs are found by their place in the staged tree (usr/bin, usr/libexec),
# never by the path to it, which may hold a bin/ of its own.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(name IN LISTS staged)
  set(file "${CPACK_TEMPORARY_DIRECTORY}/${name}")
  if(NOT IS_SYMLINK "${file}" AND name MATCHES "(^|/)usr/(bin|libexec)/")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "strip ${file} failed")
    endif()
  endif()
endforeach()
