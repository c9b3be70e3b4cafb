# Run by cpack for cross builds: Depends on libc6 at the newest GLIBC symbol
# version the plug-in uses.
execute_process(COMMAND readelf --version-info --wide ${CPACK_KZU_PLUGIN_FILE}
  OUTPUT_VARIABLE kzu_versions RESULT_VARIABLE kzu_status)
if(NOT kzu_status EQUAL 0)
  message(FATAL_ERROR "cannot read the symbol versions of ${CPACK_KZU_PLUGIN_FILE}")
endif()
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" kzu_versions "${kzu_versions}")
set(kzu_newest 2.0)
foreach(kzu_version IN LISTS kzu_versions)
  string(REPLACE "GLIBC_" "" kzu_version ${kzu_version})
  if(kzu_version VERSION_GREATER kzu_newest)
    set(kzu_newest ${kzu_version})
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${kzu_newest})")
