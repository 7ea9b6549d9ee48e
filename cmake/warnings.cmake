# Warnings are errors, for every target of the project. Set once, here. The
# flags are the C++ compiler's: a target's resource file (.rc) gets none.
function(gliederwerk_warnings target)
  if(MSVC)
    set(flags /W4 /WX /utf-8 /permissive-)
  else()
    set(flags -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
  endif()
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${flags}>")
endfunction()
