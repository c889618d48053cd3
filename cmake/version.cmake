# The version is written once, in project() in CMakeLists.txt. From there it reaches the window
# caption and the Windows resource (through a generated header) and the Windows packages
# (through version.txt in the build folder, which scripts/windows.sh reads); the Debian package
# takes PROJECT_VERSION directly.
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(TELQUORIN_VERSION_PATCH 0)
else()
  set(TELQUORIN_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
set(TELQUORIN_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${TELQUORIN_GENERATED_DIR}/telquorin_version.h @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/version.txt CONTENT "${PROJECT_VERSION}\n")
