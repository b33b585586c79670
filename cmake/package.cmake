# The Windows zip: md2view.exe, font.dll, tga.dll, the three default assets and a short readme,
# all in one folder, so that the unzipped folder runs as it is. Made with
# `cmake --build --preset windows --target package` (CPack's ZIP generator).
# On Linux: the install rules and the .deb instead.
if(NOT WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/package_linux.cmake)
  return()
endif()

install(TARGETS md2view font tga RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(FILES ${MD2VIEW_BIN_DIR}/tris.md2 ${MD2VIEW_BIN_DIR}/base.tga ${MD2VIEW_BIN_DIR}/font.tga
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME md2view)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME md2view-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
