# What `cmake --install` puts where a Linux desktop looks for it, and the
# Debian package CPack builds from the same rules (scripts/package).
include(GNUInstallDirs)

set(DRV_PACKAGE_NAME dental-raw-viewer)
set(DRV_APP_ID io.github.dentalrawviewer.DentalRawViewer CACHE STRING
  "AppStream component id (reverse DNS); names the metainfo file")
set(DRV_PACKAGE_MAINTAINER
  "Dental RAW viewer maintainers <maintainers@users.noreply.c-seed-46b96189.example>"
  CACHE STRING "Maintainer field of the Debian package, as `Name <address>`")

# The date the man page, the metainfo release and the changelog carry:
# SOURCE_DATE_EPOCH when set (reproducible builds), else the time of the
# commit built, else now. string(TIMESTAMP) honours SOURCE_DATE_EPOCH itself.
set(drv_commit_time)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE drv_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(drv_commit_time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} ${drv_commit_time})
endif()
string(TIMESTAMP DRV_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP DRV_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(drv_commit_time MATCHES "^[0-9]+$")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

set(drv_linux_src ${PROJECT_SOURCE_DIR}/resources/linux)
set(drv_linux_out ${PROJECT_BINARY_DIR}/linux)
configure_file(${drv_linux_src}/dental-raw-viewer.1.in ${drv_linux_out}/dental-raw-viewer.1 @ONLY)
configure_file(${drv_linux_src}/metainfo.xml.in ${drv_linux_out}/${DRV_APP_ID}.metainfo.xml @ONLY)
configure_file(${drv_linux_src}/changelog.in ${drv_linux_out}/changelog @ONLY)
configure_file(${drv_linux_src}/copyright.in ${drv_linux_out}/copyright @ONLY)

# Debian compresses manual pages and changelogs with gzip -9n: -n leaves out
# the name and time stamp, so the same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(drv_gzipped)
foreach(name dental-raw-viewer.1 changelog)
  add_custom_command(
    OUTPUT ${drv_linux_out}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${drv_linux_out}/${name}
    DEPENDS ${drv_linux_out}/${name}
    VERBATIM)
  list(APPEND drv_gzipped ${drv_linux_out}/${name}.gz)
endforeach()
add_custom_target(linux_install_files ALL DEPENDS ${drv_gzipped})

set(drv_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DRV_PACKAGE_NAME})

install(TARGETS dental-raw-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${drv_linux_src}/dental-raw-viewer.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# The sizes of the window icon, named after the desktop entry's Icon key.
foreach(size 16 24 32 48 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
    RENAME dental-raw-viewer.png)
endforeach()
install(FILES ${drv_linux_src}/dental-raw-viewer.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages)
install(FILES ${drv_linux_out}/${DRV_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${drv_linux_out}/dental-raw-viewer.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${drv_linux_src}/file-format.md ${drv_linux_out}/copyright
  ${drv_linux_out}/changelog.gz
  DESTINATION ${drv_docdir})

# The Debian package. Its files come from the rules above; the menu, MIME,
# icon cache and man-db indexes are refreshed by the triggers those packages
# register on their folders, so it needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DRV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for headerless 16-bit dental X-ray images")
# CPack puts the summary on the Description line and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "dental-raw-viewer opens the RAW files of dental X-ray sensors (unsigned
16-bit little-endian levels, 1504 rows, no header) one at a time in a
scrolling, zoomable view. It reports the pixel count, the dimensions and the
grey-level statistics, draws the histogram, lists every non-zero count,
detects the threshold window around the dominant histogram peak and renders
the image through it. Its command line gives the statistics of many files
and PNG exports without a display.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DRV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships programs stripped; the debug information stays in the build.
set(CPACK_DRV_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake)
include(CPack)
