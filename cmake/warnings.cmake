# Warnings for our own sources. Every build the Makefile makes treats them as
# errors, so code lands clean on all three architectures at once.
#
# -Wshadow, -Wold-style-cast: a shadowed member or a C cast hides what the
#   code does. -Wconversion: a silent narrowing (size_t to int32 on armhf,
#   double to float) changes values. -Wdouble-promotion: a float quietly
#   widened to double costs time on the audio path and can change bits.
# clang's -Wconversion also takes in -Wsign-conversion, which gcc keeps apart
# and which would only add casts to index arithmetic.
option(KZU_WERROR "Treat warnings as errors" ON)

set(KZU_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wdouble-promotion -Wold-style-cast)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND KZU_WARNINGS -Wno-sign-conversion)
endif()
if(KZU_WERROR)
  list(APPEND KZU_WARNINGS -Werror)
endif()
list(TRANSFORM KZU_WARNINGS REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
add_compile_options(${KZU_WARNINGS})

# Third-party code built inside the tree (GoogleTest) keeps its own warnings.
function(kzu_third_party)
  foreach(target ${ARGN})
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
      list(REMOVE_ITEM options ${KZU_WARNINGS})
      set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
endfunction()
