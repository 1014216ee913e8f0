# Installing and packaging. `cmake --install <build> --prefix <folder>` lays out the tool
# ready to run, and CPack packs the same layout: on Linux <folder>/bin/zanoki in a
# .tar.gz; on Windows one folder holding zanoki.exe with every DLL and Qt plugin it needs
# beside it, in a .zip the seller unpacks. With driver source "z" the ChromeDriver it
# starts goes beside the program too.
include(GNUInstallDirs)

if(WIN32)
  set(zanoki_bin_dir .)
else()
  set(zanoki_bin_dir ${CMAKE_INSTALL_BINDIR})
endif()

if(WIN32)
  include(cmake/windows_runtime.cmake)
else()
  install(TARGETS zanoki RUNTIME DESTINATION ${zanoki_bin_dir})
endif()

# Driver source "z" starts the ChromeDriver beside the program's own executable.
set(ZANOKI_BUNDLED_CHROMEDRIVER "" CACHE FILEPATH
    "ChromeDriver executable installed beside the program (driver source z)")
if(ZANOKI_BUNDLED_CHROMEDRIVER)
  # The program itself, not a link to it (Debian's /usr/bin/chromedriver is one).
  file(REAL_PATH ${ZANOKI_BUNDLED_CHROMEDRIVER} bundled_driver)
  install(PROGRAMS ${bundled_driver} DESTINATION ${zanoki_bin_dir}
          RENAME chromedriver${CMAKE_EXECUTABLE_SUFFIX})
elseif(ZANOKI_DRIVER_SOURCE STREQUAL "z")
  message(WARNING "Driver source z without ZANOKI_BUNDLED_CHROMEDRIVER: the installed tool "
                  "has no ChromeDriver beside it until one is copied there")
endif()

set(CPACK_PACKAGE_NAME zanoki)
set(CPACK_PACKAGE_VENDOR zanoki)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ザノキ: keeps a Mercari seller's goods on sale")
set(CPACK_PACKAGE_FILE_NAME "zanoki-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
