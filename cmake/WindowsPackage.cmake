# What the Windows installer puts where, and the installer CPack builds from
# the same rules with NSIS, with a portable .zip beside it:
# dental-raw-viewer-<version>-win64.exe and .zip (scripts/build-windows
# --package).
#
# Both programs go to bin\ of the installation folder (Program Files\Dental
# RAW viewer): that is the folder the installer's "add to PATH" choice adds,
# so that the console tool answers in any command prompt.
set(drv_windows_src ${PROJECT_SOURCE_DIR}/resources/windows)
install(TARGETS dental-raw-viewer dental-raw-viewer-cli RUNTIME DESTINATION bin COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/file-format.md
  DESTINATION doc RENAME file-format.txt COMPONENT program)
install(FILES ${drv_windows_src}/README.txt DESTINATION . COMPONENT program)
install(FILES ${DRV_FLTK_PREFIX}/COPYING DESTINATION doc RENAME FLTK-licence.txt COMPONENT program)
# Eigen's templates are compiled into both programs: the MPL 2.0's text goes
# with them, from Eigen's own copy beside its headers where it has one, else
# from the build machine's common licences (Debian's base-files).
find_file(DRV_MPL2_TEXT NAMES COPYING.MPL2 MPL-2.0
  PATHS ${DRV_EIGEN3_INCLUDE_DIR} /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DRV_MPL2_TEXT)
  message(FATAL_ERROR "the text of the MPL 2.0 (Eigen's licence) not found: install base-files")
endif()
install(FILES ${DRV_MPL2_TEXT} DESTINATION doc RENAME Eigen-licence.txt COMPONENT program)
# The icon .raw files get in Explorer once associated.
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app.ico
  DESTINATION bin RENAME raw-image.ico COMPONENT association)

set(CPACK_PACKAGE_NAME dental-raw-viewer)
set(CPACK_PACKAGE_VENDOR "Dental RAW viewer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for 16-bit greyscale dental X-ray RAW images")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME dental-raw-viewer-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Dental RAW viewer")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Dental RAW viewer")
set(CPACK_PACKAGE_EXECUTABLES dental-raw-viewer "Dental RAW viewer")
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL program association)
set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "Dental RAW viewer")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "The viewer, its console tool dental-raw-viewer-cli and the file-format description")
set(CPACK_COMPONENT_PROGRAM_REQUIRED ON)
# .raw is the extension of camera raw files too: taking it over is offered,
# never done unasked.
set(CPACK_COMPONENT_ASSOCIATION_DISPLAY_NAME "Open .raw files with the viewer")
set(CPACK_COMPONENT_ASSOCIATION_DESCRIPTION
  "Registers the viewer for .raw files (camera raw files use the extension too)")
set(CPACK_COMPONENT_ASSOCIATION_DISABLED ON)

# The installer is a 64-bit program as well: the program runs on 64-bit
# Windows only, and a 64-bit installer writes the 64-bit registry view and
# Program Files without redirection. CPack writes its own text into
# CPACK_NSIS_DEFINES, so the target rides on the compressor line, the first
# setting of the script that CPack copies as given.
set(CPACK_NSIS_COMPRESSOR "lzma\n  Target amd64-unicode")
set(CPACK_NSIS_DISPLAY_NAME "Dental RAW viewer")
set(CPACK_NSIS_PACKAGE_NAME "Dental RAW viewer")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/app.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/app.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\dental-raw-viewer.exe)
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_RESOURCE_FILE_LICENSE ${drv_windows_src}/licence.txt)

# The association, when its component is chosen: a ProgID of our own, listed
# among the programs that open .raw, and the default only where .raw had
# none. The uninstaller takes back only what is ours.
set(drv_progid "DentalRawViewer.RawImage")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  SectionGetFlags \\\${association} $0
  IntOp $0 $0 & \\\${SF_SELECTED}
  StrCmp $0 \\\${SF_SELECTED} 0 drv_no_association
    WriteRegStr SHCTX 'Software\\\\Classes\\\\${drv_progid}' '' 'Dental RAW image'
    WriteRegStr SHCTX 'Software\\\\Classes\\\\${drv_progid}\\\\DefaultIcon' '' '$INSTDIR\\\\bin\\\\raw-image.ico'
    WriteRegStr SHCTX 'Software\\\\Classes\\\\${drv_progid}\\\\shell\\\\open\\\\command' '' '\\\"$INSTDIR\\\\bin\\\\dental-raw-viewer.exe\\\" \\\"%1\\\"'
    WriteRegStr SHCTX 'Software\\\\Classes\\\\.raw\\\\OpenWithProgids' '${drv_progid}' ''
    ReadRegStr $1 SHCTX 'Software\\\\Classes\\\\.raw' ''
    StrCmp $1 '' 0 drv_association_done
      WriteRegStr SHCTX 'Software\\\\Classes\\\\.raw' '' '${drv_progid}'
    drv_association_done:
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  drv_no_association:
")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  ReadRegStr $1 SHCTX 'Software\\\\Classes\\\\.raw' ''
  StrCmp $1 '${drv_progid}' 0 +2
    DeleteRegValue SHCTX 'Software\\\\Classes\\\\.raw' ''
  DeleteRegValue SHCTX 'Software\\\\Classes\\\\.raw\\\\OpenWithProgids' '${drv_progid}'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Classes\\\\.raw\\\\OpenWithProgids'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Classes\\\\.raw'
  DeleteRegKey SHCTX 'Software\\\\Classes\\\\${drv_progid}'
  DeleteRegKey SHCTX 'Software\\\\Dental RAW viewer developers\\\\Dental RAW viewer'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Dental RAW viewer developers'
")
include(CPack)
