# Build settings shared by every target, and the helpers the subsystem folders use.

# The reader and the preparation evaluate their arithmetic in double precision and round to float
# only when a value is stored; contracting a multiply and an add into one fused operation would
# change results, so it is off everywhere.
add_compile_options(-ffp-contract=off)
add_compile_options(-Wall -Wextra)

if(WIN32)
  # One self-contained exe or dll each: no MinGW runtime dlls beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
endif()

find_package(OpenGL REQUIRED)
if(NOT TARGET OpenGL::GLU)
  message(FATAL_ERROR "GLU is required")
endif()

# stb is used header-only; one source file of each user defines the implementation.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# Every target includes from the top of the tree: "model/model.h", "app/app_state.h".
include_directories(${PROJECT_SOURCE_DIR})

# Adds every subfolder of the current folder that has a CMakeLists.txt, so that a new tool, test
# group or fuzz target only needs its own folder.
function(md2view_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Registers a GoogleTest program with ctest. Natively every test case is its own ctest test;
# under Wine the whole program is one test, since each Wine start costs a fraction of a second.
function(md2view_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  else()
    include(GoogleTest)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()
