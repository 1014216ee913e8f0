# Installing and packaging. `cmake --install <build> --prefix <folder>` lays out the tool
# ready to run: <folder>/bin/zanoki (zanoki.exe on Windows), and beside it, for the driver
# source "z", the ChromeDriver it starts. CPack packs the same layout into a .tar.gz. The
# Windows package needs Qt's DLLs gathered beside the program first (README: Building for
# Windows).
include(GNUInstallDirs)

install(TARGETS zanoki RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Driver source "z" starts the ChromeDriver beside the program's own executable.
set(ZANOKI_BUNDLED_CHROMEDRIVER "" CACHE FILEPATH
    "ChromeDriver executable installed beside the program (driver source z)")
if(ZANOKI_BUNDLED_CHROMEDRIVER)
  # The program itself, not a link to it (Debian's /usr/bin/chromedriver is one).
  file(REAL_PATH ${ZANOKI_BUNDLED_CHROMEDRIVER} bundled_driver)
  install(PROGRAMS ${bundled_driver} DESTINATION ${CMAKE_INSTALL_BINDIR}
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
set(CPACK_GENERATOR TGZ)
include(CPack)
