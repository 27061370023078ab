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
