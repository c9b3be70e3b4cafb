# Run by cpack: the plug-in package depends on libc6 at the newest GLIBC
# symbol version any plug-in uses.
set(kzu_newest 2.0)
foreach(kzu_file IN LISTS CPACK_KZU_PLUGIN_FILES)
  execute_process(COMMAND readelf --version-info --wide "${kzu_file}"
    OUTPUT_VARIABLE kzu_versions RESULT_VARIABLE kzu_status)
  if(NOT kzu_status EQUAL 0)
    message(FATAL_ERROR "cannot read the symbol versions of ${kzu_file}")
  endif()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" kzu_versions "${kzu_versions}")
  foreach(kzu_version IN LISTS kzu_versions)
    string(REPLACE "GLIBC_" "" kzu_version ${kzu_version})
    if(kzu_version VERSION_GREATER kzu_newest)
      set(kzu_newest ${kzu_version})
    endif()
  endforeach()
endforeach()
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libc6 (>= ${kzu_newest})")
