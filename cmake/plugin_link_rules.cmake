# Link rules every plug-in library shares (the VST 2 module, the LV2 one, the
# VST 3 one): the C++ runtime linked in and hidden, exactly its entry points
# exported (one, or VST 3's three),
# no dependency beyond libc, libm and the loader, and no glibc symbol newer
# than KZU_GLIBC_FLOOR.
#
#   kzu_plugin_link_rules(<target> <entry points> [WITHOUT_GLIBC_FLOOR])
#   kzu_plugin_link_check(<target> <entry points>)   the readelf check, as a test
#
# <entry points> is one name or a list of them ("a;b;c").
#
# WITHOUT_GLIBC_FLOOR links the way the toolchain would on its own; only the
# test that shows an old C library refusing such a build uses it.

# expf, exp2f, powf and logf have computed today's bits since glibc 2.27;
# their older versions compute others.
set(KZU_GLIBC_FLOOR 2.27)

if(NOT KZU_SANITIZE)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../glibc_floor ${CMAKE_BINARY_DIR}/glibc_floor EXCLUDE_FROM_ALL)
endif()

function(kzu_plugin_link_rules target entry)
  cmake_parse_arguments(PARSE_ARGV 2 rules "WITHOUT_GLIBC_FLOOR" "" "")
  set(map ${CMAKE_BINARY_DIR}/${target}_exports.map)
  list(JOIN entry "; " globals)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  # Nothing in the module calls the entry points, so without --require-defined
  # the linker would leave them in their static library. Only the runtime's
  # archives are kept from exporting: ALL would hide the entry points as well,
  # since they come from an archive too.
  list(TRANSFORM entry PREPEND "-Wl,--require-defined=" OUTPUT_VARIABLE required)
  target_link_options(${target} PRIVATE ${required}
    -Wl,--exclude-libs,libstdc++.a:libsupc++.a:libgcc.a:libgcc_eh.a
    -Wl,--version-script=${map})
  if(NOT KZU_SANITIZE)
    # A sanitized module takes the sanitizer and C++ runtimes from the host
    # executable, so only the normal build links them in and forbids
    # undefined symbols.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      -Wl,--no-undefined -Wl,-z,defs)
    if(NOT rules_WITHOUT_GLIBC_FLOOR)
      # What the static runtime asks of newer glibc, supplied inside the module.
      target_link_libraries(${target} PRIVATE kzu_glibc_supplies kzu_glibc_floor)
    endif()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

set(KZU_CHECK_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/../tests/check_exports.sh)

# A script, so it runs on the build machine (host readelf reads every target).
# A sanitized module depends on the sanitizer runtimes by design: not checked.
function(kzu_plugin_link_check target entry)
  if(NOT KZU_SANITIZE)
    list(JOIN entry "," entries)
    add_test(NAME check_exports_${target} COMMAND bash ${KZU_CHECK_EXPORTS}
      $<TARGET_FILE:${target}> ${entries} ${KZU_TARGET_ARCH} ${CMAKE_BINARY_DIR}/compile_commands.json
      ${KZU_GLIBC_FLOOR})
  endif()
endfunction()
