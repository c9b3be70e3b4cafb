# Debian packages through CPack (make package). The plug-ins go into the
# package tovikelst: the VST 2 one to /usr/lib/vst, where Debian's own VST 2
# packages (zam-plugins, lsp-plugins-vst) put theirs and where Linux hosts
# look, the LV2 bundle to /usr/lib/lv2, the VST 3 bundle to /usr/lib/vst3. Builds that have the render tool put
# it and its manual page into a second package, tovikelst-render: it is an
# ordinary program of the build machine's release with that release's
# dependencies, which must not raise what the plug-ins ask of a system.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME tovikelst)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kalve Murdo")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one line on top
# of both packages' descriptions; each description opens with its own.
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME tovikelst)
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION
  "Tovi Kelst: tempo-synced tape echo (VST 2, VST 3 and LV2 plug-in)\n\
A stereo echo whose delay follows the host's tempo, with a saturating\n\
feedback loop that darkens and degrades like worn tape as its Age control\n\
rises. Five factory programs. Hosts such as Ardour find the VST 2 plug-in\n\
in /usr/lib/vst, the VST 3 one in /usr/lib/vst3 and the LV2 one in\n\
/usr/lib/lv2.")
set(CPACK_DEBIAN_RENDER_PACKAGE_NAME tovikelst-render)
set(CPACK_DEBIAN_RENDER_DESCRIPTION
  "Tovi Kelst: runs the echo over sound files\n\
tovikelst-render feeds a sound file through the Tovi Kelst plug-in (or\n\
another Linux VST 2 effect) the way a host would during playback, with a\n\
chosen tempo, program and settings, and lets the echoes ring out.")
# One address for the packages, their changelog and their copyright file.
set(KZU_PACKAGE_MAINTAINER "Kalve Murdo <packages@kalvemurdo.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KZU_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# Debian's names for the three targets; dpkg would say amd64 for all of them.
set(KZU_DEBIAN_ARCH_x86_64 amd64)
set(KZU_DEBIAN_ARCH_aarch64 arm64)
set(KZU_DEBIAN_ARCH_armhf armhf)
if(NOT DEFINED KZU_DEBIAN_ARCH_${KZU_TARGET_ARCH})
  message(WARNING "no Debian architecture known for ${KZU_TARGET_ARCH}; make package will not work")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KZU_DEBIAN_ARCH_${KZU_TARGET_ARCH}})

# The plug-ins need only libc (and libm, from the same package), at the
# version their symbols ask for; dpkg-shlibdeps would name a cross
# toolchain's libc package, so their Depends is read from the files
# themselves at cpack time (cpack sees only CPACK_ variables).
set(CPACK_KZU_PLUGIN_FILES ${CMAKE_BINARY_DIR}/tovikelst.so ${KZU_LV2_BUNDLE}/tovikelst.so
  "${KZU_VST3_BUNDLE}/Contents/${KZU_VST3_ARCH}/Tovi Kelst.so")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_libc_depends.cmake)
# The tool loads the plug-in unless told another; dpkg-shlibdeps adds the
# libraries it links.
set(CPACK_DEBIAN_RENDER_PACKAGE_DEPENDS "tovikelst (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RENDER_PACKAGE_SHLIBDEPS ON)

# What Debian asks of every package: a copyright file and a changelog in
# /usr/share/doc/PACKAGE, and manual pages compressed (gzip -9n: no name, no
# time stamp, so rebuilds are identical). Made at configure time; CMake
# configures again when a source changes.
set(KZU_DEBIAN_DOCS ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${KZU_DEBIAN_DOCS})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${KZU_DEBIAN_DOCS}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${KZU_DEBIAN_DOCS}/changelog @ONLY)
function(kzu_gzip source target)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
kzu_gzip(${KZU_DEBIAN_DOCS}/changelog ${KZU_DEBIAN_DOCS}/changelog.gz)
install(FILES ${KZU_DEBIAN_DOCS}/copyright ${KZU_DEBIAN_DOCS}/changelog.gz DESTINATION share/doc/tovikelst
  COMPONENT plugin)
if(TARGET tovikelst-render)
  kzu_gzip(${CMAKE_SOURCE_DIR}/tools/render/tovikelst-render.1 ${KZU_DEBIAN_DOCS}/tovikelst-render.1.gz)
  install(FILES ${KZU_DEBIAN_DOCS}/tovikelst-render.1.gz DESTINATION share/man/man1 COMPONENT render)
  install(FILES ${KZU_DEBIAN_DOCS}/copyright ${KZU_DEBIAN_DOCS}/changelog.gz
    DESTINATION share/doc/tovikelst-render COMPONENT render)
endif()

# A build without the tool has the plug-in component alone, which CPack
# would package without its component settings unless told the list.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)

include(CPack)
