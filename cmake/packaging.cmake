# Debian packages through CPack (make package): the plug-in goes to
# /usr/lib/vst, where Debian's own VST 2 packages (zam-plugins,
# lsp-plugins-vst) put theirs and where Linux hosts look; builds that have
# the render tool add it and its manual page.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovikelst)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kalve Murdo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tovi Kelst: tempo-synced tape echo (VST 2 and LV2 plug-in)")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A stereo echo whose delay follows the host's tempo, with a saturating\n\
feedback loop that darkens and degrades like worn tape as its Age control\n\
rises. Five factory programs. Hosts such as Ardour find the VST 2 plug-in\n\
in /usr/lib/vst and the LV2 one in /usr/lib/lv2. Where present, tovikelst-render runs it over sound files.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kalve Murdo")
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

if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps would name the cross toolchain's libc package; the plug-in
  # needs only libc, at the version its symbols ask for (read at cpack time;
  # cpack sees only CPACK_ variables).
  set(CPACK_KZU_PLUGIN_FILE ${CMAKE_BINARY_DIR}/tovikelst.so)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_libc_depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
