# nand_object_library(NAME DIR [RECURSE] [EXCLUDE regex])
# An OBJECT library over every .cpp of a folder; linked whole wherever it is used, so that
# static registrations are never dropped by the linker.
function(nand_object_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "EXCLUDE" "" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  # Without unique symbols the load module really unloads on dlclose, so that loading it again
  # starts from fresh static state, as the host expects of a module it loads per job.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${NAND_PLATFORM_INCLUDE})
endfunction()
