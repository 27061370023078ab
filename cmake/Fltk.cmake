# The toolkit as one interface target, fltk_toolkit.
#
# Windows: FLTK 1.3.8 cross-built from its source by scripts/build-windows
# into DRV_FLTK_PREFIX, linked statically with its bundled libpng and zlib
# (the PNG writer uses them too, as fltk_png), so that the program imports
# nothing but Windows' own DLLs.
if(WIN32)
  set(DRV_FLTK_PREFIX "" CACHE PATH "Where scripts/build-windows installed FLTK for Windows")
  if(NOT EXISTS "${DRV_FLTK_PREFIX}/include/FL/Fl.H")
    message(FATAL_ERROR "No FLTK for Windows in DRV_FLTK_PREFIX='${DRV_FLTK_PREFIX}': run scripts/build-windows")
  endif()
  set(_fltk_lib ${DRV_FLTK_PREFIX}/lib)
  add_library(fltk_png INTERFACE)
  target_include_directories(fltk_png SYSTEM INTERFACE ${DRV_FLTK_PREFIX}/include/FL/images)
  target_link_libraries(fltk_png INTERFACE ${_fltk_lib}/libfltk_png.a ${_fltk_lib}/libfltk_z.a)
  add_library(fltk_toolkit INTERFACE)
  target_include_directories(fltk_toolkit SYSTEM INTERFACE ${DRV_FLTK_PREFIX}/include)
  target_compile_definitions(fltk_toolkit INTERFACE WIN32 USE_OPENGL32)
  target_link_libraries(fltk_toolkit INTERFACE
    ${_fltk_lib}/libfltk_images.a ${_fltk_lib}/libfltk_jpeg.a ${_fltk_lib}/libfltk.a fltk_png
    ole32 uuid comctl32 ws2_32 gdi32 comdlg32 winspool shell32 advapi32 user32 kernel32)
  return()
endif()

# Debian's FLTK 1.3 ships a CMake package whose targets name unexpanded
# multiarch paths, so the flags come from fltk-config instead.
find_program(FLTK_CONFIG fltk-config REQUIRED)
execute_process(COMMAND ${FLTK_CONFIG} --cxxflags
  OUTPUT_VARIABLE _fltk_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${FLTK_CONFIG} --use-images --ldflags
  OUTPUT_VARIABLE _fltk_ldflags OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_fltk_cxxflags UNIX_COMMAND "${_fltk_cxxflags}")
separate_arguments(_fltk_ldflags UNIX_COMMAND "${_fltk_ldflags}")

add_library(fltk_toolkit INTERFACE)
target_compile_options(fltk_toolkit INTERFACE ${_fltk_cxxflags})
target_link_libraries(fltk_toolkit INTERFACE ${_fltk_ldflags})
