# tervane_find_python_with(VAR MODULE PACKAGE)
# The python3 that can import MODULE: Debian's own first (its modules come from
# apt), then the one CMake found. Without one, a warning names the package and
# VAR falls back to python3, so the tests that need it fail rather than vanish.
function(tervane_find_python_with var module package)
  set(found "")
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
    if(NOT found AND EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import ${module}" RESULT_VARIABLE missing
                      OUTPUT_QUIET ERROR_QUIET)
      if(missing EQUAL 0)
        set(found ${candidate})
      endif()
    endif()
  endforeach()
  if(NOT found)
    message(WARNING "No python3 with ${module} (${package}): the tests that need it will fail")
    set(found python3)
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
