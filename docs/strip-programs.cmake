# Run by CPack on its staging folder before it makes the packages: strips each program as Debian's dh_strip
# does, the symbols and also the .comment and .note sections (which name the compiler and nothing a
# program needs at run time).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}" AND file MATCHES "/(bin|libexec)/")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "strip ${file} failed")
    endif()
  endif()
endforeach()
