# hours-<version>-x64.msi from the zip's own files, with wixl: so the MSI
# holds exactly what the zip holds, stripped as there.
#
#   by cpack, after the zip (CPACK_POST_BUILD_SCRIPTS): the MSI beside it
#   by hand or by a test:
#     cmake -DHOURS_ZIP=hours-1.0.0-win64.zip -DHOURS_VERSION=1.0.0 \
#           -DHOURS_MSI=out.msi [-DHOURS_WIXL=wixl] -P msi.cmake
#     (another HOURS_VERSION makes the same programs under another
#     version, for an upgrade)
if(CPACK_PACKAGE_FILES)
  foreach(file ${CPACK_PACKAGE_FILES})
    if(file MATCHES "\\.zip$")
      set(HOURS_ZIP "${file}")
    endif()
  endforeach()
  set(HOURS_VERSION "${CPACK_PACKAGE_VERSION}")
  # The zip is still in cpack's own folder; it goes to the packages' folder next.
  set(HOURS_MSI "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${HOURS_VERSION}-x64.msi")
  set(HOURS_WIXL "${CPACK_HOURS_WIXL}")
endif()
foreach(needed HOURS_ZIP HOURS_VERSION HOURS_MSI)
  if(NOT ${needed})
    message(FATAL_ERROR "msi.cmake: ${needed} is needed")
  endif()
endforeach()
if(NOT HOURS_WIXL)
  set(HOURS_WIXL wixl)
endif()

# The zip's files lie in its top folder.
string(RANDOM LENGTH 8 unique)
set(unpacked "${HOURS_MSI}.files-${unique}")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${HOURS_ZIP}" WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE result)
file(GLOB top LIST_DIRECTORIES true "${unpacked}/*")
list(LENGTH top count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "msi.cmake: ${HOURS_ZIP} does not unpack into one folder")
endif()

# wixl finds the sources by names relative to the folder it runs in.
execute_process(COMMAND "${HOURS_WIXL}" -a x64 -D "Version=${HOURS_VERSION}" -D Programs=. -o "${HOURS_MSI}"
                        "${CMAKE_CURRENT_LIST_DIR}/hours.wxs"
                WORKING_DIRECTORY "${top}" RESULT_VARIABLE result ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${unpacked}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msi.cmake: wixl failed on hours.wxs:\n${errors}")
endif()
message(STATUS "msi.cmake: ${HOURS_MSI}")
