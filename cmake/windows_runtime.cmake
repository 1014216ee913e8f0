# What zanoki.exe needs beside it on Windows, installed with it: the DLLs it loads, found
# by CMake's runtime dependency resolution from the program and the Qt plugins it loads
# (the platform plugin and the native style), which no import table names.
#
# DLLs are looked for in the folders of Qt's and libcurl's DLLs and, for MinGW, in the
# compiler's library folders (its C++ runtime, winpthread, zlib). Windows' own DLLs are
# not shipped: on Windows they are in System32; cross-compiling, Wine's copies of them
# stand in for the look-up and are left out alike.
set(runtime_dirs ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
get_target_property(curl_dll CURL::libcurl LOCATION)
get_filename_component(curl_dll_dir ${curl_dll} DIRECTORY)
list(APPEND runtime_dirs ${curl_dll_dir})
set(system_dlls ".*[Ss]ystem32/.*")
if(MINGW)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs
                  OUTPUT_VARIABLE search_dirs COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "libraries: =[^\n]*" library_dirs "${search_dirs}")
  string(REPLACE "libraries: =" "" library_dirs "${library_dirs}")
  string(REPLACE ":" ";" library_dirs "${library_dirs}")
  foreach(dir IN LISTS library_dirs)
    if(IS_DIRECTORY ${dir})
      file(REAL_PATH ${dir} dir)
      list(APPEND runtime_dirs ${dir})
    endif()
  endforeach()
endif()
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})
  find_path(wine_system_dir kernel32.dll NO_CMAKE_FIND_ROOT_PATH
            PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows)
  if(NOT wine_system_dir)
    message(FATAL_ERROR "Packing zanoki.exe here needs Wine's Windows DLLs (package wine64)")
  endif()
  list(APPEND runtime_dirs ${wine_system_dir})
  list(APPEND system_dlls "^${wine_system_dir}/")
  # The look-up takes DLL names as Windows does, in lower case ("qt6core.dll"), and this
  # machine's file names keep their case: the DLLs named with capitals (Qt's) are linked
  # under their lower-case names into a folder of the build, which Windows reads alike.
  set(lower_case_dir ${CMAKE_BINARY_DIR}/runtime_dll_names)
  file(MAKE_DIRECTORY ${lower_case_dir})
  foreach(dir IN LISTS runtime_dirs)
    file(GLOB dlls ${dir}/*.dll)
    foreach(dll IN LISTS dlls)
      get_filename_component(name ${dll} NAME)
      string(TOLOWER ${name} lower)
      if(NOT name STREQUAL lower)
        file(CREATE_LINK ${dll} ${lower_case_dir}/${lower} COPY_ON_ERROR)
      endif()
    endforeach()
  endforeach()
  list(PREPEND runtime_dirs ${lower_case_dir})
endif()
list(REMOVE_DUPLICATES runtime_dirs)

install(TARGETS zanoki RUNTIME_DEPENDENCY_SET zanoki_dlls RUNTIME DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
        RUNTIME_DEPENDENCY_SET zanoki_dlls LIBRARY DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
        RUNTIME_DEPENDENCY_SET zanoki_dlls LIBRARY DESTINATION styles)
install(RUNTIME_DEPENDENCY_SET zanoki_dlls
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES ${system_dlls}
        DIRECTORIES ${runtime_dirs}
        DESTINATION .)

# The DLLs come with their symbols (Debian's MinGW runtime keeps them, and CPack strips
# only our own program): the seller needs none of them.
if(CMAKE_STRIP)
  install(CODE "
    file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(dll IN LISTS dlls)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
endif()
