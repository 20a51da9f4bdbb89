# Read by cpack for each generator. The .deb installs into /usr, where the
# SDK README stays in the doc folder and none is put at the top.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{ENSCAN_PACKAGE_IS_DEB} 1)
else()
  unset(ENV{ENSCAN_PACKAGE_IS_DEB})
endif()
